/*
 * Matches the digits of a file name and converts them through the local time zone; without a
 * match, time stays untouched.
 */
#include "recording_names_helper.h"

#include <ctime>
#include <regex>

namespace audio_test {

bool TimeFromName(const std::string& path, std::chrono::system_clock::time_point& time) {
  static const std::regex pattern(R"((\d{4})-(\d\d)-(\d\d)__(\d\d)-(\d\d)-(\d\d)-(\d{4})\.\w+$)");
  std::smatch m;
  if (!std::regex_search(path, m, pattern)) return false;
  std::tm local{};
  local.tm_year = std::stoi(m[1]) - 1900;
  local.tm_mon = std::stoi(m[2]) - 1;
  local.tm_mday = std::stoi(m[3]);
  local.tm_hour = std::stoi(m[4]);
  local.tm_min = std::stoi(m[5]);
  local.tm_sec = std::stoi(m[6]);
  // Lets mktime decide whether daylight saving applies on that date; the zero from local{} would
  // put summer times off by the shift.
  local.tm_isdst = -1;
  time = std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(std::stoi(m[7]));
  return true;
}

}  // namespace audio_test
