#pragma once
// Handing a print to a queue of the print system (CUPS) and learning the
// job the server made of it: a print counts only once the server took it.
#include <QString>

// How a job is to be printed; what is left at its default leaves the
// printer's (or its instance's) own setting.
struct PrintJobOptions {
    int copies = 1;     // above 1: that many
    bool collate = false;
    int sides = 0;      // 0 the printer's own, 1 one side, 2 long edge, 3 short edge
    QString media;      // the paper of the first page ("Custom.241x140mm"), empty: the printer's
};

// What the server said of a job handed to it: its id (0: it made none, and
// `error` says why).
struct HandedJob {
    int jobId = 0;
    QString error;
};

// Hands the PDF file `file` to `printer` (a queue, or an instance
// "queue/name" whose saved options go with the job, the given ones over
// them), named `title`, and waits for the server's answer at most
// `timeoutMs` for the connection and each read. Runs on a thread of the
// print system's (printsystem.h).
HandedJob HandPdfToPrinter(const QString &printer, const QString &file, const QString &title,
                           const PrintJobOptions &options, int timeoutMs);
