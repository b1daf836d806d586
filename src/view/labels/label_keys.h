// The label editor's keyboard (label_keys.cpp): every key message for the
// view or one of its controls passes CKelvoraView::PreTranslateMessage before
// the control sees it; a key release commits the selected cell, the arrows,
// Tab and the ends of a cell move between cells, rows and tiers, Ctrl with a
// letter inserts a tag, and the input method's reports fill the reading.
#pragma once

#include <string>

namespace kelvora {

class CKelvoraView;
namespace ui {
class RichEdit;
struct KeyMessage;
}  // namespace ui

// What an input-method report stands for (label_keys.cpp).
enum class ImeStep {
    kType,          // a character key in the composition
    kConvert,       // the conversion key, first in this composition
    kConverting,    // later conversions
    kCommit,        // Enter in the composition
    kCancel,        // the composition cleared without a commit
    kSpaceOutside,  // the input method's Space with no composition open
};

// Parts of the keyboard handling (label_keys.cpp).
bool OnLabelKeyDown(CKelvoraView& view, const ui::KeyMessage& key);
void OnLabelKeyUp(CKelvoraView& view, const ui::KeyMessage& key);
ImeStep ClassifyInputMethod(const CKelvoraView& view, const ui::KeyMessage& key);
bool OnInputMethod(CKelvoraView& view, const ui::KeyMessage& key);  // true: consumed
void ReadSelectedCell(CKelvoraView& view);
void TypeInComposition(CKelvoraView& view);
void CommitComposition(CKelvoraView& view, const std::string& commit);
void CommitSelectedCell(CKelvoraView& view);
void AfterRowMove(CKelvoraView& view, bool textCell, bool scrolled, int upCode);
void AutoPlayAfterMove(CKelvoraView& view);
void MoveRow(CKelvoraView& view, int step);
void StepSelection(CKelvoraView& view, int entry, int follow);
void RestartKanaRun(CKelvoraView& view);
void CopyKanaToReading(CKelvoraView& view);
ui::RichEdit* SelectedCell(CKelvoraView& view);
bool SelectedCellFocused(CKelvoraView& view);
void RowDown(CKelvoraView& view);
void RowUp(CKelvoraView& view);
void CellRight(CKelvoraView& view);  // the caret stands at the end of the selected cell
void CellLeft(CKelvoraView& view);   // the caret stands at its start
void NextTier(CKelvoraView& view);   // the segment of the next tier with the selection's span

}  // namespace kelvora
