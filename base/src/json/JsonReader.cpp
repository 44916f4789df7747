/*
 * Flattens a JSON object into a map of strings. parse checks the top level and hands each member
 * to valueToString, which turns plain values into text and fails on arrays and objects. parse
 * creates its own reader, so it does not depend on m_reader and still works after Release.
 * checkMember reports by throwing, unlike the others.
 */
#include "base/JsonReader.h"

#include <charconv>
#include <stdexcept>

#include "base/CodePage.h"

// m_builder must be declared before m_reader in the class, as members are initialised in that
// order.
CJsonCppReader::CJsonCppReader() : m_reader(m_builder.newCharReader()) {}

CJsonCppReader::~CJsonCppReader() = default;

bool CJsonCppReader::Release() {
  m_reader.reset();
  return true;
}

// out is set on failure too, to a marker naming the cause. The text does not show the type: true
// and the number 1 both become "1".
bool CJsonCppReader::valueToString(const Json::Value& value, std::string& out) {
  try {
    switch (value.type()) {
      case Json::nullValue: out = "null"; return true;
      case Json::intValue: out = std::to_string(value.asInt64()); return true;
      case Json::uintValue: out = std::to_string(value.asUInt64()); return true;
      case Json::realValue: {
        // The shortest text that reads back as the same double.
        char buffer[64];
        // The shortest form of a double needs at most 24 characters, so the buffer suffices; 1.50
        // is written as 1.5.
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value.asDouble());
        out.assign(buffer, result.ptr);
        return true;
      }
      case Json::stringValue: out = value.asString(); return true;
      case Json::booleanValue: out = value.asBool() ? "1" : "0"; return true;
      case Json::arrayValue: out = "jcr_value_array"; return false;
      case Json::objectValue: out = "jcr_value_object"; return false;
    }
    out = "jcr_value_unknown";
    return false;
  } catch (const std::exception&) {
    out = "jcr_value_exception";
    return false;
  }
}

bool CJsonCppReader::parse(const std::string& utf8, std::map<std::string, std::string>& out) {
  m_parseError.clear();
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  try {
    if (!reader->parse(utf8.data(), utf8.data() + utf8.size(), &root, &m_parseError)) return false;
  } catch (const std::exception& error) {
    // Too deeply nested, among others.
    m_parseError = error.what();
    return false;
  }
  // The document null counts as an object without members.
  if (root.isNull()) return true;
  if (!root.isObject()) {
    m_parseError = "the top-level value is not an object";
    return false;
  }
  for (const std::string& name : root.getMemberNames()) {
    std::string text;
    // The first nested value ends the loop, but entries stored before it stay: {"a":1,"b":[2]}
    // returns false with "a" already in out. m_parseError gets no text for this.
    if (!valueToString(root[name], text)) return false;
    // out is not cleared first, so entries under other names from earlier calls remain.
    out[name] = text;
  }
  return true;
}

void CJsonCppReader::checkMember(const Json::Value& value, const std::string& key) {
  // Comes before isMember, which JsonCpp does not allow on a text, number or array; a null value
  // is refused here as well.
  if (!value.isObject()) throw std::runtime_error(WStringToUtf8Ret(L"Error:json 不是对象"));
  if (!value.isMember(key)) {
    std::wstring wideKey;
    Utf8ToWString(key, wideKey);
    throw std::runtime_error(WStringToUtf8Ret(L"Error:json对象key不存在\r\n" + wideKey));
  }
}
