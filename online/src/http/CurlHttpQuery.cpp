/*
 * Sets up a query request with the class's fixed time-outs.
 */
#include "online/CurlHttpQuery.h"

CCurlHttpQuery::CCurlHttpQuery(const std::string& url) : CCurlHttpBase(url, "", kConnectTimeoutMs, kTimeoutMs, false) {}

CCurlHttpQuery::~CCurlHttpQuery() = default;
