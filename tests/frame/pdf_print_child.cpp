// A print-out to PDF made in a process of its own under a file-size limit, as on a full disk:
//   pdf_print_child <target.pdf> <limit in bytes> <default|ignore>
// "ignore" ignores SIGXFSZ as the trainer does, so a write beyond the limit fails with EFBIG;
// "default" leaves the signal to end the process. Prints the outcome's message; exits 0 when
// the print-out was written, 3 when it was refused.

#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

#include "frame/printing.h"

int main(int argc, char* argv[]) {
  if (argc != 4) return 2;
  QApplication application(argc, argv);
  quorvel::PrintDocument document;
  document.Title = "Limited";
  for (int i = 1; i <= 150; ++i) {
    quorvel::PrintItem line;
    line.Text = QString("Line %1 of a long print-out\t+.50\t-.25").arg(i);
    line.FontFamily = "Courier";
    document.Items.push_back(line);
  }
  if (std::string(argv[3]) == "ignore") std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = std::strtoul(argv[2], nullptr, 10);
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
  const quorvel::PrintOutcome outcome = quorvel::QtPrinting::PrintToPdf(document, QString::fromLocal8Bit(argv[1]));
  std::printf("%s\n", outcome.Message.toLocal8Bit().constData());
  return outcome.Ok ? 0 : 3;
}
