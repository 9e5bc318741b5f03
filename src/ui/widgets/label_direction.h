#pragma once

class QApplication;
class QLabel;

// Qt aligns a plain-text label by the direction of its own text, so an English topic name
// in a right-to-left window sits at the far left, away from its dot or check circle. While
// the window runs right to left, start-aligned labels are aligned to the right edge instead,
// as a right-to-left reader expects; left to right they keep their alignment untouched.
namespace label_direction {

// Installs the behaviour for every label of the application, present and future.
void follow_layout_direction(QApplication &application);

// Aligns one label for its current layout direction (what the application-wide filter does
// when a label is polished or its direction changes).
void align_for_direction(QLabel *label);

// For paragraphs of the user's own text (notes, tasks): the label takes the direction of
// its text, so English notes start at the left in a right-to-left window and Arabic ones at
// the right in a left-to-right one. Call again after the text changes.
void follow_text_direction(QLabel *label);

} // namespace label_direction
