/*
 * Gathers keyed records, texts and lists, or rows without keys, and writes them as one JSON
 * document. Keyed data become members of a top-level object and rows the items of a top-level
 * array, so toString gives an empty string when both are present. It also does so when nothing was
 * added.
 */
#include "base/JsonData.h"

#include <json/value.h>

#include "base/CodePage.h"
#include "base/JsonBuilder.h"

namespace {

Json::Value RecordValue(const CJsonCppData::Record& record) {
  Json::Value object(Json::objectValue);
  for (const auto& [key, text] : record) object[WStringToUtf8Ret(key)] = WStringToUtf8Ret(text);
  return object;
}

}  // namespace

void CJsonCppData::SetRecord(const std::wstring& key, const Record& record) { m_records.Set(key, record); }

void CJsonCppData::SetText(const std::wstring& key, const std::wstring& text) { m_texts.Set(key, text); }

void CJsonCppData::AddToTextList(const std::wstring& key, const std::wstring& text) {
  m_textLists.At(key).push_back(text);
}

void CJsonCppData::AddToRecordList(const std::wstring& key, const Record& record) {
  m_recordLists.At(key).push_back(record);
}

void CJsonCppData::AddRow(const Record& row) { m_rows.push_back(row); }

std::wstring CJsonCppData::toString() {
  // The Wait calls come before the first use of Map and must stay ahead of it.
  m_records.Wait();
  m_texts.Wait();
  m_recordLists.Wait();
  m_textLists.Wait();
  bool keyed =
      !m_records.Map().empty() || !m_texts.Map().empty() || !m_recordLists.Map().empty() || !m_textLists.Map().empty();
  bool rows = false;
  // Empty rows do not count, so they neither conflict with keyed data nor reach the output.
  for (const auto& row : m_rows) rows = rows || !row.empty();
  if (!keyed && m_rows.empty()) return L"";
  // One JSON value cannot be both object and array: appending a row to an object is an error in
  // JsonCpp.
  if (keyed && rows) return L"";

  // Starts as null and becomes an object with the first key or an array with the first row. A key
  // used in several containers keeps the value written last, so text lists win over record lists,
  // then texts, then records.
  Json::Value root;
  for (const auto& [key, record] : m_records.Map()) {
    // An empty record is written as an empty array.
    root[WStringToUtf8Ret(key)] = record.empty() ? Json::Value(Json::arrayValue) : RecordValue(record);
  }
  for (const auto& [key, text] : m_texts.Map()) root[WStringToUtf8Ret(key)] = WStringToUtf8Ret(text);
  for (const auto& [key, list] : m_recordLists.Map()) {
    // Made an array up front, so a list whose records are all empty is written as [] and not as
    // null.
    Json::Value array(Json::arrayValue);
    for (const auto& record : list)
      if (!record.empty()) array.append(RecordValue(record));
    root[WStringToUtf8Ret(key)] = array;
  }
  for (const auto& [key, list] : m_textLists.Map()) {
    Json::Value array(Json::arrayValue);
    for (const auto& text : list) array.append(WStringToUtf8Ret(text));
    root[WStringToUtf8Ret(key)] = array;
  }
  for (const auto& row : m_rows)
    if (!row.empty()) root.append(RecordValue(row));

  std::wstring wide;
  Utf8ToWString(base::WriteCompactJson(root), wide);
  return wide;
}
