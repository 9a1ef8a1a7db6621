// PDF output of a laid-out report through Qt's PDF writer: real, selectable
// text in the project's fonts, compressed page streams. Needs a QGuiApplication.
#pragma once

#include "report/report_render.h"

namespace report {

class PdfRenderer final : public DocumentRenderer {
public:
    platform::Status render(const Document& doc, std::ostream& out) override;
};

}  // namespace report
