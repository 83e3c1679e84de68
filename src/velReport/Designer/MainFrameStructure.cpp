// The designer frame's structure commands: inserting objects, images, shapes and data
// fields where the design surface points, adding pages and bands, duplicating, moving and
// deleting the selection. Elements inherited from a base report are never removed.

#include "velReport/Designer/MainFrame.h"

#include "velReport/Designer/DesignerFrameTexts.h"
#include "velReport/Designer/MessagesFrame.h"
#include "velReport/Designer/SurfaceFrame.h"
#include "velReport/Document/Report.h"
#include "velReport/Objects/DataObjects.h"
#include "velReport/Objects/Model.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

#include <algorithm>

namespace velReport {

namespace {

// The data source a field expression names: "[Orders.Name]" names Orders, "[`A b`.Name]"
// names "A b". Empty when the expression calls something or names no source.
std::string StructureExpressionSource(const std::string& AExpression)
{
    // A call such as "[Sum(Orders.Amount)]" is not taken apart; its band stays unbound.
    if (AExpression.find('(') != std::string::npos)
        return {};
    size_t dot = std::string::npos;
    if (AExpression.size() > 1 && AExpression[1] == '`') {
        // A quoted name may hold points itself: the source ends with its closing quote.
        const size_t close = AExpression.find('`', 2);
        if (close != std::string::npos && close + 1 < AExpression.size() && AExpression[close + 1] == '.')
            dot = close + 1;
    } else {
        dot = AExpression.find('.');
    }
    // A point at index 1, as in "[.Name]", would leave an empty name.
    if (dot == std::string::npos || dot < 2)
        return {};
    // Skips the opening bracket and stops before the point. "[Orders.Name]" has its point at 7, so
    // six characters from index 1 give "Orders". "[`A b`.Name]" has it at 6 and gives "`A b`",
    // from which the quotes are then removed.
    std::string name = AExpression.substr(1, dot - 1);
    name.erase(std::remove(name.begin(), name.end(), '`'), name.end());
    return name;
}

// Finds the first free height below the band's objects, with a gap of 2 mm: bottoms at 8 mm and 14
// mm give 16 mm, an empty band gives 0. AExcept leaves out the object being placed, which is
// already in the band.
TvrLength StructureLowestBottom(const TvrBand& ABand, const TvrObject* AExcept)
{
    TvrLength lowest = 0;
    for (int i = 0; i < ABand.Count(); ++i) {
        const TvrObject* object = ABand.GetObject(i);
        if (object != AExcept)
            lowest = std::max(lowest, object->Top() + object->Height() + VrMmToLength(2));
    }
    return lowest;
}

} // namespace

// Writes over the newest undo state instead of adding one. InsertImage and InsertExpression use it
// after InsertObject, so that inserting and filling an object are undone in a single step.
void TvrDesignerFrame::AmendLastStep()
{
    FModified = true;
    // While a state is being restored, or before the history is ready, the history must not be
    // written.
    if (FHistoryReady && !FRestoring && FReport)
        FHistory.SetLastState(Snapshot());
    UpdateStatus();
}

// Goes from the selection up to its page. An object without a band, or no selection, leads to the
// first page; without a report or pages the result is null.
TvrPage* TvrDesignerFrame::CurrentPage() const
{
    if (!FReport)
        return nullptr;
    TvrElement* selected = FSurfaceFrame != nullptr ? FSurfaceFrame->Surface().Selected() : nullptr;
    if (auto* page = dynamic_cast<TvrPage*>(selected))
        return page;
    if (auto* band = dynamic_cast<TvrBand*>(selected))
        return band->Page();
    if (auto* object = dynamic_cast<TvrObject*>(selected); object != nullptr && object->Band() != nullptr)
        return object->Band()->Page();
    return FReport->PageCount() > 0 ? FReport->GetPage(0) : nullptr;
}

// Takes over the object and gives it to the target band; the returned pointer is borrowed from
// there. The result is null when the report, surface, object or band is missing, so callers must
// test it before going on.
TvrObject* TvrDesignerFrame::InsertObject(std::unique_ptr<TvrObject> AObject, const std::function<void(TvrObject*)>& AConfigure)
{
    if (!FReport || FSurfaceFrame == nullptr || !AObject)
        return nullptr;
    TvrDesignSurface& surface = Surface();
    TvrBand* band = surface.TargetBand();
    if (band == nullptr) {
        Log(VrFrameText("msgNoBand", "Kein Band vorhanden: zuerst über \"Bericht\" ein Band anlegen."));
        return nullptr;
    }
    TvrPage* page = band->Page();
    const TvrLength contentWidth = page != nullptr ? page->ContentWidth() : 0;
    // The new object goes to the right of the others, 2 mm apart. With a content width of 190 mm,
    // a right edge at 100 mm gives 102 mm, and 142 mm still fits. A right edge at 160 mm would
    // need 202 mm, so the object starts at 0 instead.
    TvrLength left = 0;
    for (int i = 0; i < band->Count(); ++i) {
        const TvrObject* other = band->GetObject(i);
        left = std::max(left, other->Left() + other->Width() + VrMmToLength(2));
    }
    if (left + VrMmToLength(40) > contentWidth)
        left = 0;

    // Added after the loop above, so the object's own bounds do not count as occupied space.
    TvrObject* object = band->AddObject(std::move(AObject));
    const TvrLength top = surface.Snap(VrMmToLength(1));
    // Keeps the object inside the band: if snapping changes nothing, a band of 10 mm allows the
    // full 6 mm, one of 5 mm just 4 mm, and a very low band gives 0 instead of a negative height.
    const TvrLength height = std::max<TvrLength>(0, std::min(surface.Snap(VrMmToLength(6)), band->Height() - surface.Snap(VrMmToLength(1))));
    object->SetBounds(surface.Snap(left), top, std::max(surface.Snap(VrMmToLength(40)), VrMmToLength(1)), height);
    // The same cap for the kinds that want another height, measured from the top the object has
    // received.
    const auto limited = [&](TvrLength AWanted) { return std::max<TvrLength>(0, std::min(surface.Snap(AWanted), band->Height() - object->Top())); };

    if (auto* text = dynamic_cast<TvrTextObject*>(object)) {
        text->SetText("Text");
    } else if (dynamic_cast<TvrLineObject*>(object) != nullptr) {
        object->SetHeight(0);
    } else if (dynamic_cast<TvrCheckBoxObject*>(object) != nullptr) {
        object->SetWidth(surface.Snap(VrMmToLength(5)));
        object->SetHeight(limited(VrMmToLength(5)));
    } else if (dynamic_cast<TvrBarcodeObject*>(object) != nullptr || dynamic_cast<TvrShapeObject*>(object) != nullptr) {
        object->SetHeight(limited(VrMmToLength(15)));
    } else if (dynamic_cast<TvrTableObject*>(object) != nullptr || dynamic_cast<TvrCrossTabObject*>(object) != nullptr
        || dynamic_cast<TvrChartObject*>(object) != nullptr || dynamic_cast<TvrSubreportObject*>(object) != nullptr) {
        // These kinds need more room than a line of text, so they start at the left edge below
        // everything else, and the band grows to hold them.
        const TvrLength below = std::max(surface.Snap(StructureLowestBottom(*band, object)), VrMmToLength(1));
        TvrLength width = std::min(VrMmToLength(120), contentWidth);
        TvrLength objectHeight = VrMmToLength(18);
        if (dynamic_cast<TvrChartObject*>(object) != nullptr) {
            objectHeight = VrMmToLength(60);
        } else if (dynamic_cast<TvrSubreportObject*>(object) != nullptr) {
            width = contentWidth;
            objectHeight = VrMmToLength(10);
        }
        object->SetBounds(0, below, width, objectHeight);
        // In an empty band of 10 mm a table starts at 1 mm, is 18 mm high and ends at 19 mm, so
        // the band grows to 20 mm. A band that is high enough keeps its height.
        const TvrLength bottom = object->Top() + object->Height();
        if (band->Height() < bottom + VrMmToLength(1))
            band->SetHeight(bottom + VrMmToLength(1));
        if (auto* subreport = dynamic_cast<TvrSubreportObject*>(object)) {
            // A subreport needs a page of its own to show. That page is created along with it,
            // receives one data band, and is linked by its name rather than by a pointer.
            TvrPage* subPage = FReport->AddPageLike(page);
            subPage->Subreport = true;
            subPage->AddBand(bkMasterData, VrMmToLength(6));
            subreport->PageName = subPage->Name();
            Log(VrFrameFormat("msgSubreportPage", "Unterberichtsseite %s angelegt.", {subPage->Name()}));
        }
    }
    // Runs after the default sizes, so it can override them, and before SetModified, so its
    // changes belong to the same step as the insertion.
    if (AConfigure)
        AConfigure(object);

    RefreshViews();
    surface.SetSelected(object);
    SetModified(true);
    Log(VrFrameFormat("msgInserted", "%s %s in %s eingefügt.", {object->TypeCaption(), object->Name(), band->DisplayText()}));
    return object;
}

TvrObject* TvrDesignerFrame::InsertShape(TvrShapeKind AKind)
{
    // The cast holds because InsertObject hands the callback the very object it was given.
    return InsertObject(std::make_unique<TvrShapeObject>(), [AKind](TvrObject* AObject) { static_cast<TvrShapeObject*>(AObject)->Kind = AKind; });
}

void TvrDesignerFrame::InsertImage(const std::string& AFileName)
{
    // The object is inserted before the file is read. If loading fails it stays in the band
    // without the picture, and the error goes to the log and the status label.
    auto* image = InsertObject<TvrImageObject>();
    if (image == nullptr)
        return;
    try {
        image->LoadFromFile(AFileName);
        image->SetHeight(std::max(image->Height(), VrMmToLength(15)));
        FocusElement(image);
        AmendLastStep();
    } catch (const std::exception& AError) {
        Log(VrFrameFormat("msgImageNotLoaded", "Bild nicht geladen: %s", {std::string(AError.what())}));
        FStatusLabel->setText(QString::fromStdString(AError.what()));
    }
}

void TvrDesignerFrame::InsertImageCommand()
{
    TvrDesignerFileRequest request;
    request.Kind = dfkImage;
    // The description can be translated while the patterns stay fixed, so a translation cannot
    // change which files are offered.
    request.Filter = VrFrameText("imageFilter", "Bilder (*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.webp)") + "|*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.webp";
    const std::string file = ChooseFile(request);
    if (!file.empty())
        InsertImage(file);
}

TvrTextObject* TvrDesignerFrame::InsertExpression(const std::string& AExpression)
{
    auto* text = InsertObject<TvrTextObject>();
    if (text == nullptr)
        return nullptr;
    text->SetText(AExpression);
    TvrBand* band = text->Band();
    // Binds a band that has no data source yet, and just to a source the report knows:
    // "[Orders.Name]" dropped into an unbound data band binds it to Orders. An existing binding is
    // left alone.
    if (band->HasDataSource() && band->DataSource.empty()) {
        const std::string source = StructureExpressionSource(AExpression);
        if (!source.empty() && FReport->HasDataSource(source)) {
            band->DataSource = source;
            Log(VrFrameFormat("msgBound", "%s ist jetzt an die Datenquelle %s gebunden.", {band->Name(), source}));
        }
    }
    FocusElement(text);
    // Text and binding join the undo step of the insertion.
    AmendLastStep();
    return text;
}

TvrPage* TvrDesignerFrame::AddPage()
{
    if (!FReport)
        return nullptr;
    TvrPage* page = FReport->AddPageLike(CurrentPage());
    FocusElement(page);
    SetModified(true);
    Log(VrFrameFormat("msgNewPage", "Neue Seite %s (%s).", {page->Name(), page->DisplayText()}));
    return page;
}

TvrBand* TvrDesignerFrame::AddBand(TvrBandKind AKind)
{
    if (!FReport)
        return nullptr;
    // Without a page CurrentPage would return null, and the call on it below would fail.
    if (FReport->PageCount() == 0)
        FReport->AddPage();
    TvrPage* page = CurrentPage();
    TvrBand* band = page->AddBand(AKind, VrMmToLength(10));
    FocusElement(band);
    SetModified(true);
    Log(VrFrameFormat("msgBandAdded", "Band angelegt: %s auf %s", {band->DisplayText(), page->Name()}));
    return band;
}

// Answers whether a command makes sense for the present selection. ExecuteTreeCommand asks it
// again before acting, so the conditions here are also the preconditions of the casts there.
bool TvrDesignerFrame::CanExecuteTreeCommand(TvrTreeCommand ACommand) const
{
    if (!FReport || FSurfaceFrame == nullptr)
        return false;
    const TvrDesignSurface& surface = FSurfaceFrame->Surface();
    TvrElement* selected = surface.Selected();
    auto* object = dynamic_cast<TvrObject*>(selected);
    auto* band = dynamic_cast<TvrBand*>(selected);
    auto* page = dynamic_cast<TvrPage*>(selected);
    switch (ACommand) {
    case tcNewPage:
    case tcAddBand:
        return true;
    case tcInsertText:
    case tcInsertLine:
    case tcInsertRect:
    case tcInsertImage:
        return surface.TargetBand() != nullptr;
    case tcDuplicate:
        return object != nullptr && object->Band() != nullptr;
    case tcMoveUp:
    case tcMoveDown: {
        const int delta = ACommand == tcMoveUp ? -1 : 1;
        if (object != nullptr && object->Band() != nullptr) {
            // The index after the move must exist: moving the first object up gives -1, and moving
            // the last of three down gives 3, and both are refused.
            const int index = object->Band()->IndexOf(object) + delta;
            return index >= 0 && index < object->Band()->Count();
        }
        if (page != nullptr) {
            const int index = FReport->IndexOf(page) + delta;
            return index >= 0 && index < FReport->PageCount();
        }
        if (band != nullptr && band->Page() != nullptr) {
            const int index = band->Page()->IndexOf(band) + delta;
            // A band changes places with a neighbour of its own kind only, so moving cannot mix
            // the order of the kinds.
            return index >= 0 && index < band->Page()->Count() && band->Page()->GetBand(index)->Kind() == band->Kind();
        }
        return false;
    }
    case tcDelete:
        if (selected == nullptr || selected->IsInherited())
            return false;
        // A page can go while another one remains; DeleteSelection keeps to the same rule.
        return object != nullptr || band != nullptr || (page != nullptr && FReport->PageCount() >= 2);
    }
    return false;
}

void TvrDesignerFrame::ExecuteTreeCommand(TvrTreeCommand ACommand, TvrBandKind AKind)
{
    if (!CanExecuteTreeCommand(ACommand))
        return;
    TvrDesignSurface& surface = Surface();
    TvrElement* selected = surface.Selected();
    switch (ACommand) {
    case tcNewPage:
        AddPage();
        break;
    case tcAddBand:
        AddBand(AKind);
        break;
    case tcInsertText:
        InsertObject<TvrTextObject>();
        break;
    case tcInsertLine:
        InsertObject<TvrLineObject>();
        break;
    case tcInsertRect:
        InsertObject<TvrRectObject>();
        break;
    case tcInsertImage:
        InsertImageCommand();
        break;
    case tcDuplicate: {
        auto* object = static_cast<TvrObject*>(selected);
        // The copy is shifted by the grid size, or by 1 mm if the grid is finer, so that it does
        // not cover the original: a 5 mm grid shifts by 5 mm.
        TvrObject* copy = object->Band()->DuplicateObject(object, std::max(VrMmToLength(1), surface.GridSize()));
        FocusElement(copy);
        SetModified(true);
        Log(VrFrameFormat("msgDuplicated", "%s dupliziert als %s.", {object->Name(), copy->Name()}));
        break;
    }
    case tcMoveUp:
    case tcMoveDown: {
        const int delta = ACommand == tcMoveUp ? -1 : 1;
        if (auto* object = dynamic_cast<TvrObject*>(selected))
            object->Band()->MoveObject(object, delta);
        else if (auto* band = dynamic_cast<TvrBand*>(selected))
            band->Page()->MoveBand(band, delta);
        else if (auto* page = dynamic_cast<TvrPage*>(selected))
            FReport->MovePage(page, delta);
        // The pointer is used again after the move, so moving must keep the element itself and
        // change its position alone.
        FocusElement(selected);
        SetModified(true);
        break;
    }
    case tcDelete:
        DeleteSelection();
        break;
    }
}

void TvrDesignerFrame::DeleteSelection()
{
    if (!FReport || FSurfaceFrame == nullptr)
        return;
    TvrDesignSurface& surface = Surface();
    // A running text edit is closed before the selection is read and before anything is removed.
    if (surface.IsEditingText())
        surface.EndTextEdit(true);
    // A copy of the list, since clearing the selection below would otherwise take away what the
    // loop runs over.
    const std::vector<TvrObject*> objects = surface.SelectedObjects();
    if (objects.size() >= 2) {
        ++FElementGeneration;
        // Deselected before removal, so that the surface does not hold on to an object that is
        // about to go.
        surface.SetSelected(nullptr);
        int removed = 0;
        for (TvrObject* object : objects) {
            // Inherited objects are skipped one by one and the others still go. With three
            // selected and one inherited, the final message counts 2.
            if (object->IsInherited()) {
                Log(VrFrameFormat("msgInheritedKept", "%s ist aus dem Basisbericht geerbt und bleibt erhalten.", {object->Name()}));
                continue;
            }
            object->Band()->RemoveObject(object);
            ++removed;
        }
        RefreshViews();
        SetModified(true);
        Log(VrFrameFormat("msgDeletedMany", "%d Objekte gelöscht.", {removed}));
        return;
    }
    TvrElement* selected = surface.Selected();
    if (selected == nullptr)
        return;
    if (selected->IsInherited()) {
        Log(VrFrameFormat("msgInheritedSingle",
            "%s ist aus dem Basisbericht geerbt und kann nicht gelöscht werden – stattdessen \"Sichtbar\" ausschalten.", {selected->Name()}));
        FStatusLabel->setText(QString::fromStdString(VrFrameText("statusInherited", "Geerbtes Element: nur ausblenden (Sichtbar = Nein).")));
        return;
    }
    // Kept for the closing message, because the element must not be touched once it has been
    // removed.
    const std::string name = selected->Name();
    ++FElementGeneration;
    // Tested here as well, because this method can be reached without CanExecuteTreeCommand. The
    // page stays selected.
    if (auto* page = dynamic_cast<TvrPage*>(selected); page != nullptr && FReport->PageCount() <= 1) {
        Log(VrFrameText("msgLastPage", "Die letzte Seite kann nicht gelöscht werden."));
        surface.SetSelected(page);
        return;
    }
    surface.SetSelected(nullptr);
    if (auto* object = dynamic_cast<TvrObject*>(selected))
        object->Band()->RemoveObject(object);
    else if (auto* band = dynamic_cast<TvrBand*>(selected))
        band->Page()->RemoveBand(band);
    else if (auto* page = dynamic_cast<TvrPage*>(selected))
        FReport->RemovePage(page);
    RefreshViews();
    SetModified(true);
    Log(VrFrameFormat("msgDeleted", "Gelöscht: %s", {name}));
}

void TvrDesignerFrame::FillObjectMenu(QMenu* AMenu)
{
    // Indexed directly by shape kind, so the order must follow TvrShapeKind from skEllipse to
    // skArrowDown, with skEllipse as 0.
    static constexpr struct {
        const char* Key;
        const char* German;
    } ShapeKinds[] = {{"shapeEllipse", "Ellipse"}, {"shapeTriangle", "Dreieck"}, {"shapeRightTriangle", "Rechtwinkliges Dreieck"},
        {"shapeDiamond", "Raute"}, {"shapePentagon", "Fünfeck"}, {"shapeHexagon", "Sechseck"}, {"shapeOctagon", "Achteck"},
        {"shapeStar", "Stern"}, {"shapeArrowRight", "Pfeil nach rechts"}, {"shapeArrowLeft", "Pfeil nach links"},
        {"shapeArrowUp", "Pfeil nach oben"}, {"shapeArrowDown", "Pfeil nach unten"}};
    // The tag tells ObjectMenuClick what to insert: a position in the class registry, or 1000 plus
    // the shape kind. The two ranges stay apart as long as fewer than 1000 classes are registered.
    const auto item = [this](QMenu* AParent, const std::string& AText, int ATag) {
        QAction* action = AParent->addAction(QString::fromStdString(AText));
        action->setData(ATag);
        connect(action, &QAction::triggered, this, [this, ATag] { RunGuarded([this, ATag] { ObjectMenuClick(ATag); }, nullptr, nullptr); });
    };
    const std::vector<TvrObjectClass> classes = TvrObjectRegistry::Classes();
    for (size_t index = 0; index < classes.size(); ++index) {
        std::string key = std::string("object") + classes[index]->TypeKey;
        // Index 6 is the first letter after "object", so the type key "text" gives "objectText".
        // The cast to unsigned char is needed because toupper is undefined for negative values.
        key[6] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[6])));
        // A temporary object is created just to ask for its caption, which serves as the default
        // text.
        const std::string caption = VrFrameText(key.c_str(), classes[index]->Create()->TypeCaption().c_str());
        if (classes[index] == TvrShapeObject::Class()) {
            QMenu* shapes = AMenu->addMenu(QString::fromStdString(caption));
            shapes->menuAction()->setData(static_cast<int>(index));
            for (int kind = skEllipse; kind <= skArrowDown; ++kind)
                item(shapes, VrFrameText(ShapeKinds[kind].Key, ShapeKinds[kind].German), 1000 + kind);
        } else {
            item(AMenu, caption, static_cast<int>(index));
        }
    }
}

void TvrDesignerFrame::ObjectMenuClick(int ATag)
{
    // The tag 1003 stands for shape kind 3, "Raute". A number beyond skArrowDown is ignored.
    if (ATag >= 1000) {
        if (ATag - 1000 <= skArrowDown)
            InsertShape(static_cast<TvrShapeKind>(ATag - 1000));
        return;
    }
    // The registry is read again, so its order must be the same as when the menu was filled, or a
    // tag would insert another class.
    const std::vector<TvrObjectClass> classes = TvrObjectRegistry::Classes();
    if (ATag >= 0 && static_cast<size_t>(ATag) < classes.size())
        InsertObject(classes[static_cast<size_t>(ATag)]->Create());
}

void TvrDesignerFrame::SelectAll()
{
    if (FSurfaceFrame != nullptr)
        Surface().SelectAllObjects();
}

void TvrDesignerFrame::AlignSelection(TvrAlignMode AMode)
{
    // CanAlign is asked first, so a mode that does not suit the selection is passed over without a
    // message.
    if (FSurfaceFrame != nullptr && Surface().CanAlign(AMode))
        Surface().AlignSelection(AMode);
}

} // namespace velReport
