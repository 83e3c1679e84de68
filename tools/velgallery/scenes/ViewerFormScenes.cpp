// The HTML viewer's form controls: a form with every control kind (text, password,
// checkbox, switch, radios, buttons, image button, file, textarea, list box, a disabled
// field), the drop-down select with its pop-up open below it, and the validation bubble
// of a required field after a submit.

#include "../GalleryScene.h"

#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Text/Canvas.h"
#include "HtmlViewer/Viewport/FormControls.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QPainter>
#include <QWidget>

#include <cmath>
#include <memory>

namespace {

using namespace HtmlViewer;

// Builds one widget that shows a form in a state normally reached by user input: a submit has
// reported the empty required field, and the colour select is open with its highlight moved. The
// constructor loads the form, drives the viewer through its form-control functions in a fixed
// order, then lays a second widget over the viewer to draw the pop-up. Both children work on the
// same viewer state, so the pop-up paints whatever select the viewer holds open.
const char* const FormMail = R"(<html><body style="margin:0;font-family:sans-serif;font-size:14px">
<form action="https://gallery.example/order">
<p>Name <input name="name" value="Ada Lovelace" style="width:180px"> Password <input type="password" name="pw" value="secret"></p>
<p><input type="checkbox" name="news" checked> News <input type="checkbox" name="dark" switch checked> Dark
<input type="radio" name="size" value="s"> S <input type="radio" name="size" value="m" checked> M</p>
<p>Colour <select name="colour"><optgroup label="Warm"><option>Red<option selected>Orange</optgroup>
<optgroup label="Cool"><option>Blue<option>Green</optgroup></select>
Extras <select name="extras" multiple size="3"><option selected>Gift wrap<option>Card<option selected>Express</select></p>
<p><textarea name="note" rows="2" cols="30">Leave at the door, please.</textarea></p>
<p>Attachment <input type="file" name="file"> Code <input name="code" disabled value="locked"></p>
<p><input type="submit" value="Order"> <input type="reset"> <button type="button">Help</button> <input type="image" alt="Pay"></p>
<p>E-mail <input type="email" name="mail" required style="width:200px"></p>
</form><div style="height:120px"></div></body></html>)";

// The viewer with the open pop-up drawn where the platform shows it, below the select.
class TFormScene : public QWidget {
public:
    TFormScene(int AWidth, int AHeight)
    {
        resize(AWidth, AHeight);
        FViewer = new THtmlViewerViewport(this);
        // Geometry is set before loading because the next line reads the viewport width for the
        // layout. It is set only here, so a later resize of the scene does not resize the viewer.
        FViewer->setGeometry(0, 0, AWidth, AHeight);
        FViewer->LoadPreparedHtml(FormMail, *BuildHtmlLayoutCached(FormMail, FViewer->GetDocumentViewportWidth()));
        // Finds a control's node id by its name attribute, scanning the paint items and taking the
        // first match. The items exist only once the document is loaded; an unknown name gives 0.
        const auto node = [&](const std::string& AName) -> uint64_t {
            for (const THtmlPaintItem& item : FViewer->FItems) {
                THtmlViewerFormControlSnapshot control;
                if (IsFormControlItem(item) && FViewer->FFormState->TryGetControl(item.SourceNodeId, control)
                    && control.Name == AName)
                    return item.SourceNodeId;
            }
            return 0;
        };
        // The empty required field reported by a submit, then the colour select opened
        // with its highlight moved down to "Blue".
        THtmlViewerFormControlSnapshot submit;
        TPointF point;
        // The mail field is required and has no value, so submitting through the first submit
        // control, "Order", is what gets it reported.
        if (TryGetFirstFormControl(*FViewer, FormControlKinds({ hfckSubmit }), submit, point))
            SubmitFormFromControl(*FViewer, submit.NodeId, 0, 0);
        // Kept across the select steps and written back after them, so the bubble's field stays
        // reported whatever those steps do to it.
        const uint64_t reported = FViewer->FReportedFormControlNodeId;
        SetActiveFormControl(*FViewer, node("colour"));
        OpenSelectPopup(*FViewer, node("colour"));
        // "Orange" starts selected, so one step down passes the "Cool" group label and lands on
        // "Blue".
        DispatchKey(vkDown);
        FViewer->FReportedFormControlNodeId = reported;
        FPopup = new TPopupView(FViewer, this);
        THtmlPaintItem item;
        float width = 0;
        float height = 0;
        // Placement needs both the select's painted box and the pop-up's size. The box is used as
        // scene coordinates directly, which fits because the viewer sits at 0,0. Rounding up
        // avoids cutting a partial pixel: a bottom of 100.3 places the pop-up at 101, and a width
        // of 120.2 makes it 121 wide.
        if (TryGetFormControlPaintItem(*FViewer, node("colour"), item)
            && TryGetSelectPopupSize(*FViewer, width, height))
            FPopup->setGeometry(static_cast<int>(item.Rect.Left), static_cast<int>(std::ceil(item.Rect.Bottom)),
                static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
        FPopup->raise();
    }

private:
    // A sibling of the viewer, not its child: the scene is the Qt parent of both and deletes them,
    // so the viewer pointer here is borrowed.
    class TPopupView : public QWidget {
    public:
        TPopupView(THtmlViewerViewport* AViewer, QWidget* AParent)
            : QWidget(AParent)
            , FViewer(AViewer)
        {
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing, true);
            const std::unique_ptr<IHtmlCanvas> canvas = CreatePainterCanvas(&painter);
            // The size passed is the widget's own, which the scene took from the viewer's pop-up
            // size, so the list fills the widget exactly but for the rounding.
            PaintSelectPopup(*FViewer, *canvas, static_cast<float>(width()), static_cast<float>(height()));
        }

    private:
        THtmlViewerViewport* FViewer;
    };

    // Sends a key with a zero character, which suits keys that produce no text, such as the down
    // arrow.
    void DispatchKey(uint16_t AKey)
    {
        uint16_t key = AKey;
        char16_t character = 0;
        DispatchFormControlKeyInput(*FViewer, key, character, 0);
    }

    THtmlViewerViewport* FViewer = nullptr;
    TPopupView* FPopup = nullptr;
};

const GalleryScenes::Registration forms("viewer.forms",
    "viewer 640 x 520: a form with every control kind, the colour drop-down open with its highlight on \"Blue\", "
    "and the validation bubble of the empty required e-mail field",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        return std::make_unique<TFormScene>(
            AOptions.Width > 0 ? AOptions.Width : 640, AOptions.Height > 0 ? AOptions.Height : 520);
    });

}
