#include "velPdf/Progress.h"

namespace velPdf {

std::function<void(int, int)> PdfProgressHandler;

void PdfReportProgress(int ACurrent, int ATotal)
{
    if (PdfProgressHandler)
        PdfProgressHandler(ACurrent, ATotal);
}

}
