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
// `error` says why). `unanswered`: no answer came (the connection failed or
// its wait ran out after the job went out), so the server may have made the
// job all the same: it is known by its name (UniqueJobName) only.
struct HandedJob {
    int jobId = 0;
    QString error;
    bool unanswered = false;
};

// A job's name no other job has: `title` and a random token ("收据 SK…
// #3f9a…"), by which a job whose hand-over was never answered is found in
// the server's list.
QString UniqueJobName(const QString &title);

// A job of the print server's list, found by its name: its id (0: none of
// that name, or the server could not be asked) and its state
// (IPP_JOB_PENDING … IPP_JOB_COMPLETED).
struct FoundJob {
    int id = 0;
    int state = 0;
};
FoundJob FindJobNamed(const QString &printer, const QString &name, int timeoutMs);

// Cancels job `id` of `printer`'s queue: whether the server did.
bool CancelPrintJob(const QString &printer, int id, int timeoutMs);

// Hands the PDF file `file` to `printer` (a queue, or an instance
// "queue/name" whose saved options go with the job, the given ones over
// them), named `title` (a UniqueJobName), and waits for the server's answer at most
// `timeoutMs` for the connection and each read. Runs on a thread of the
// print system's (printsystem.h).
HandedJob HandPdfToPrinter(const QString &printer, const QString &file, const QString &title,
                           const PrintJobOptions &options, int timeoutMs);
