/*
 * Lists the control and skin classes that can be created by tag name, in two groups, and registers
 * a group's factories with the object factory manager. Each row holds a class's name, type, base
 * name and a registering function, so the tables can be read without registering anything.
 */
#include "controls/ControlFactories.h"

#include "audio/SCtrlAudio.h"
#include "controls/SComboBoxEx.h"
#include "controls/SCtrlPart.h"
#include "controls/SGifPlayer.h"
#include "controls/SHeaderCtrlEx.h"
#include "controls/SImageWndEx.h"
#include "controls/SListCtrlsEx.h"
#include "controls/SMCListViewEx.h"
#include "controls/SShellNotifyIcon.h"
#include "controls/SSkinAni.h"
#include "controls/STimerWnd.h"
#include "controls/SWkeWebkit.h"

namespace ORIEL {

namespace {

// Each instance is a plain function with the same signature, which lets rows for unrelated classes
// share one array.
template <class T>
bool Register(SObjectFactoryMgr& mgr) {
  return mgr.RegisterFactory(TplSObjectFactory<T>(), false);
}

template <class T>
ControlFactoryRow Row() {
  return {T::GetClassName(), T::GetClassType(), T::BaseClassName(), &Register<T>};
}

// One line per tag, in start-up order.
const ControlFactoryRow kFirstGroup[] = {
    Row<SListViewEx>(), Row<SMCListViewEx>(), Row<SHeaderCtrlEx>(), Row<SCtrlPart>(),   Row<SCaptionEx>(),
    Row<SComboBoxEx>(), Row<SListBoxEx>(),    Row<STimerWnd>(),     Row<SCtrlIConEx>(), Row<SCtrlAudio>(),
};

const ControlFactoryRow kSecondGroup[] = {
    Row<SWkeWebkit>(), Row<SShellNotifyIcon>(), Row<SImageWndEx>(), Row<SGifPlayer>(), Row<SSkinGif>(),
};

}  // namespace

// Groups are numbered from 1. The rows are static and not the caller's to free; an unknown group
// gives null and a count of 0, and `count` may be null.
const ControlFactoryRow* ControlFactoryRows(int group, size_t* count) {
  if (group == 1) {
    if (count) *count = std::size(kFirstGroup);
    return kFirstGroup;
  }
  if (group == 2) {
    if (count) *count = std::size(kSecondGroup);
    return kSecondGroup;
  }
  if (count) *count = 0;
  return nullptr;
}

int RegisterControlFactories(SObjectFactoryMgr& mgr, int group) {
  size_t count = 0;
  const ControlFactoryRow* rows = ControlFactoryRows(group, &count);
  int added = 0;
  // A refused registration is left out of the sum but does not stop the rest; for an unknown group
  // the count is 0 and the null `rows` is not touched.
  for (size_t i = 0; i < count; ++i) added += rows[i].registerIn(mgr) ? 1 : 0;
  return added;
}

}  // namespace ORIEL
