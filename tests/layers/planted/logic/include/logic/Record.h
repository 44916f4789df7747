/*
 * Declares an empty type and brings in base/Thing.h for includers.
 */
#pragma once
#include "base/Thing.h"
struct Record {};
