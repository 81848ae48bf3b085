// The Convert command: checks, run fields, and the modal progress dialog around the batch
// worker.
#pragma once

namespace tessaro {

struct MainWindow;

// Takes the output folder and format from the window, checks that a run can start (a warning
// box names the first fault), prepares the run and converts the queue behind the progress
// dialog (window 3). Returns when the user has closed the dialog.
void RunConvertCommand(MainWindow& window);

}  // namespace tessaro
