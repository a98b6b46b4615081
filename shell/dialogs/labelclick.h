#pragma once
#include <functional>

class QLabel;

// Runs `action` when the label is clicked (released over it) and gives it
// the pointing-hand cursor: labels that act as links.
void OnLabelClick(QLabel *label, std::function<void()> action);
