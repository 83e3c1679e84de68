#pragma once

#include <functional>

namespace velPdf {

// The process-wide progress hook (current step, total); empty unless an application sets it.
extern std::function<void(int ACurrent, int ATotal)> PdfProgressHandler;

void PdfReportProgress(int ACurrent, int ATotal);

}
