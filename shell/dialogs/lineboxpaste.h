#pragma once
// One-line boxes tell a paste they cut, as the multi-line boxes do
// (memobox.h). A QLineEdit takes at most maxLength() characters (32767
// unless a form sets fewer) and drops the rest of a paste without a word:
// a clerk who pastes an address into a box of 30 saw its first 30
// characters and took them for the whole.
//
// The program watches every one-line box (a QLineEdit, or a box made from
// one: the grids' editors, the lookups' boxes, the box of an editable
// drop-down, such as 收据开单's 备注 and a line's 备注 cell): a paste by
// Ctrl+V or Shift+Insert, the X selection (a middle click), a drop, or 粘贴
// of the box's context menu (the program's own, boxmenu.h) that is longer
// than the room the box has left goes in cut to that room (where a
// character as shown ends: never inside a surrogate pair or a flag), and
// the window is told PasteCutText in a message that does not wait. A paste
// reads the clipboard once and is put in by the watch whether it fits or
// not (Qt's own paste, and Qt's own menu, would read it again: an owner
// that answers once would give nothing); one that brings nothing although
// the clipboard offers a text is told (PastedText). A drop that fits, a
// read-only or disabled box and a box with an input mask (which takes only
// what its mask allows) are left to Qt.

// Installs the watch on the application, once (later calls do nothing).
// The program's start installs it; a test of a window installs it too.
void InstallLineBoxPasteCut();
