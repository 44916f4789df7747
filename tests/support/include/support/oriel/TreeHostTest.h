// The fixture for tests of a tree control without a screen: a tree of class
// `Tree` made from XML in a headless host, and its items found by their
// text.
#pragma once

#include <map>
#include <string>

#include "control/STreeCtrl.h"
#include "support/oriel/SwndHostTest.h"

template <class Tree = STreeCtrl>
class TreeHostTest : public SwndHostTest {
 protected:
  TreeHostTest() : SwndHostTest(300, 300) {}

  // Makes the tree `xml` describes and notes each of its items by its text.
  void MakeTree(const wchar_t* xml) {
    tree = static_cast<Tree*>(Make(xml));
    ASSERT_NE(tree, nullptr);
    Index(STVI_ROOT);
  }
  void Index(HSTREEITEM parent) {
    for (HSTREEITEM c = tree->GetChildItem(parent); c; c = tree->GetNextSiblingItem(c)) {
      items[std::wstring(tree->GetItemText(c).c_str())] = c;
      Index(c);
    }
  }

  Tree* tree = nullptr;
  std::map<std::wstring, HSTREEITEM> items;
};
