// Tables of cases (TEST_P): each case is a record with a `name` field, a
// valid test name ("PadEnterMultiline"). CaseName names each instance of a
// table after its case, so that a failure and a ctest line say which case ran;
// beside each record a PrintTo(case, os) shows its data in words, so that
// gtest prints the parameter readably rather than as bytes.
//
//   INSTANTIATE_TEST_SUITE_P(Keys, InputStringKeys, testing::ValuesIn(kKeyCases), CaseName());
#pragma once

#include <gtest/gtest.h>

#include <string>

struct CaseName {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};
