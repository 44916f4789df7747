/*
 * Declares an empty type, guarded against being included twice.
 */
#pragma once
struct Thing {};
