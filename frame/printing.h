#pragma once
// The seam through which every print job goes, so tests can read what would be printed.
// A document is a list of items for the default printer: text lines in a font, and pictures.

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>
#include <vector>

class QWidget;

namespace quorvel {

struct PrintItem {
  enum class Kind { Line, Picture };
  Kind Type = Kind::Line;
  QString Text;            // Line: the text (tabs are expanded by the printer)
  QString FontFamily;      // Line: font family as the page names it ("Courier", "Arial")
  double PointSize = 10;   // Line: font size in points
  bool Bold = false;       // Line: bold or not
  QImage Image;            // Picture: the image, painted at its own size
  QPoint Position;         // Picture: top left corner in device-independent pixels of the page
};

struct PrintDocument {
  QString Title;  // the job's name
  std::vector<PrintItem> Items;
};

struct PrintOutcome {
  bool Ok = false;
  QString Message;  // why it failed, for a message box; empty when Ok or when the user cancelled
};

class Printing {
 public:
  virtual ~Printing() = default;
  // Prints the document on the default printer and ends the job.
  virtual PrintOutcome Print(QWidget* parent, const PrintDocument& document) = 0;
};

// The real printer: the system's default printer. Where the machine has no printer, the user is
// offered to save the document as a PDF file instead.
class QtPrinting : public Printing {
 public:
  PrintOutcome Print(QWidget* parent, const PrintDocument& document) override;

  // Renders the document into a PDF file (also used when there is no printer).
  static PrintOutcome PrintToPdf(const PrintDocument& document, const QString& path);
};

// A test double: keeps every document it is given and answers with `Answer`.
class RecordingPrinting : public Printing {
 public:
  PrintOutcome Print(QWidget*, const PrintDocument& document) override {
    Documents.push_back(document);
    return Answer;
  }
  PrintOutcome Answer{true, {}};
  std::vector<PrintDocument> Documents;
};

}  // namespace quorvel
