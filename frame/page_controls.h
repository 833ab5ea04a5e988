#pragma once
// Small factories for the plain controls of a page: each control is a child of the page, carries
// its design name as objectName (which tests use to find it) and sits at its design place.

#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QString>

namespace quorvel {

// A word-wrapping label, bold when asked.
QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, QRect where, bool bold = false);

// A push button with its caption.
QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption, QRect where);

}  // namespace quorvel
