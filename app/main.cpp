#include <QApplication>
#include <QMessageBox>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QMessageBox::information(nullptr, "Quorvel-lite", "The trainer has no pages yet.");
  return 0;
}
