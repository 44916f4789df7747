// The process's locale after start-up with the web engine loaded: the
// character type from the environment (input methods need it), numbers
// still in the "C" locale. The engine's toolkit would set every category
// from the environment for the whole process.
#include <clocale>
#include <cstdlib>
#include <string>

#include "app_fixture.h"

namespace {

class StartUpLocale : public AppTest {
 protected:
  void SetUp() override {
    // A locale every system has, for every category.
    setenv("LC_ALL", "C.UTF-8", 1);
    AppTest::SetUp();
  }
  void TearDown() override {
    AppTest::TearDown();
    unsetenv("LC_ALL");
  }
};

TEST_F(StartUpLocale, CharacterTypeFollowsTheEnvironmentAndNumbersStayInC) {
  EXPECT_NE(std::string(std::setlocale(LC_CTYPE, nullptr)), "C");
  EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), "C");
  EXPECT_EQ(std::string(std::setlocale(LC_COLLATE, nullptr)), "C");
  // Numbers print as the files and the UI expect them.
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", 2.5);
  EXPECT_EQ(std::string(text), "2.5");
}

}  // namespace
