/*
 * Renders gallery scenes off the screen and measures how well their texts stand out from their
 * backgrounds. RunContrastCheck picks one scene or all of them; CheckScene builds a scene, grabs
 * it as one image and walks its widgets. CollectTexts lists the texts of a widget, and
 * MeasureContrast reads their colours from the image. Ratios below the minimum are printed as
 * tab-separated lines and make the result 1, unless the table of known findings covers them.
 */
#include "ContrastCheck.h"

#include "GalleryStyle.h"

#include "UI/Views/Theme.h"

#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QTabBar>

#include <cstdio>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

namespace GalleryScenes {
namespace {

// The WCAG AA minimum for text of normal size. Large text would need less there, but sizes are not
// told apart here.
constexpr double MinimumRatio = 4.5;
// A text of symbols alone (a close cross, a glyph in a header) is a graphic: WCAG asks 3:1
// of it. Pictures in colour (emoji) bring their own colours and are not measured.
constexpr double MinimumGraphicRatio = 3.0;

// Findings that stand for now, each with its reason: printed with it, but they fail no run.
// An entry that no longer finds anything is said too, so that the list stays true.
struct TKnownFinding {
    // Scene, label and theme must all match exactly. The label has the form CollectTexts builds:
    // class name, a slash and the object name if there is one, a tab, then the text in quotes.
    // Changing a caption or an object name therefore detaches its entry.
    const char* Scene;
    const char* Label;
    bool Dark;
    const char* Reason;
};
constexpr TKnownFinding KnownFindings[] = {
    { "reportdesigner.frame-dark", "QLabel\t\"Report\"", false,
        "the scene puts the dark dock palette into a light window, which the program never does" },
    { "reportdialog.highlights", "QToolButton\t\"\u2026\"", false, "three dots too small to measure; they read clearly" },
    { "reportdesigner.script-help", "QPushButton\t\"Insert example\"", true,
        "the dark dock palette's light content colour, which the report designer's bands rely on" },
    { "reportdesigner.script-help", "QPushButton\t\"Close\"", true,
        "the dark dock palette's light content colour, which the report designer's bands rely on" },
    { "reportdialog.sql", "QLabel\t\"No database connection registered.\"", true,
        "the dark dock palette's light content colour, which the report designer's bands rely on" },
};

// Returns a pointer into the table, which callers use as the entry's identity when they record
// what was found.
const TKnownFinding* KnownFinding(const std::string& AScene, const QString& ALabel, bool ADark)
{
    for (const TKnownFinding& known : KnownFindings)
        if (known.Dark == ADark && AScene == known.Scene && ALabel == QString::fromUtf8(known.Label))
            return &known;
    return nullptr;
}

enum TTextKind { tkText, tkGraphic, tkPicture };

// One letter or digit makes the whole string text, so a cross followed by a 3 is held to the
// stricter minimum, while the cross alone is a graphic. A string with neither letters nor symbols,
// such as a lone emoji from 0x1F000 up, is a picture. An emoji below that, such as U+263A, counts
// as a symbol and is measured.
TTextKind KindOf(const QString& AText)
{
    bool symbols = false;
    // toUcs4 joins surrogate pairs, so an emoji is compared as one code point.
    for (const uint codePoint : AText.toUcs4()) {
        const QChar::Category category = QChar::category(char32_t(codePoint));
        if (QChar::isLetterOrNumber(char32_t(codePoint)))
            return tkText;
        if (codePoint >= 0x1F000 || category == QChar::Other_Surrogate)
            continue;
        if (!QChar::isSpace(char32_t(codePoint)))
            symbols = true;
    }
    return symbols ? tkGraphic : tkPicture;
}

// One text on the screen: where its background is read (the whole area) and where its
// letters are (the text's rectangle), both in the grabbed image's coordinates.
struct TTextArea {
    // CollectTexts fills both rectangles in the widget's coordinates; CheckScene converts them
    // before it measures.
    QRect Area;
    QRect Text;
    QString Label;
    // The raw text, kept apart from Label because KindOf would find letters in the class name
    // there.
    QString Shown;
};

// The background is the area's most frequent colour; the text the colour inside the text's
// rectangle farthest from it in contrast (the letters' cores, not their smoothed edges).
double MeasureContrast(const QImage& image, const TTextArea& area)
{
    const QRect bounds = area.Area & image.rect();
    const QRect text = area.Text & bounds;
    // 21 is the highest ratio there is, black on white, so an area outside the image counts as
    // passed.
    if (bounds.isEmpty() || text.isEmpty())
        return 21.0;
    std::unordered_map<QRgb, int> counts;
    for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // The alpha byte is forced to opaque so that it cannot split one colour into two counts.
        for (int x = bounds.left(); x <= bounds.right(); ++x)
            ++counts[line[x] | 0xFF000000u];
    }
    QRgb background = 0;
    int most = -1;
    for (const auto& [color, count] : counts)
        if (count > most) {
            most = count;
            background = color;
        }
    // 1 is the ratio of two equal colours, so text painted in its own background colour ends at 1
    // and fails.
    double best = 1.0;
    for (int y = text.top(); y <= text.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = text.left(); x <= text.right(); ++x)
            best = std::max(best, Velmora::UI::ContrastRatio(background, line[x] | 0xFF000000u));
    }
    return best;
}

// Takes a margin off so that frames stay out of the text's rectangle: MeasureContrast takes the
// colour farthest from the background, and a dark border would pass for a letter. A rectangle too
// small for the margin is returned whole, for example one 6 pixels high with a margin of 3.
QRect Shrunk(const QRect& rect, int by)
{
    const QRect inner = rect.adjusted(by, by, -by, -by);
    return inner.isValid() ? inner : rect;
}

// Disabled widgets are left out on purpose along with hidden ones, as WCAG asks no contrast of
// inactive controls. The region is empty when a parent clips the widget away.
bool Shows(const QWidget& widget, const QWidget& root)
{
    return widget.isVisibleTo(&root) && widget.isEnabled() && !widget.visibleRegion().isEmpty();
}

// A text under a widget stacked above it (a modal overlay, a popup panel) is not what the
// user reads there: the one on top is checked in its place.
bool Covered(const QWidget& widget, const QRect& rect, const QWidget& root)
{
    const QWidget* child = &widget;
    QRect area = rect;
    while (child != &root && child->parentWidget() != nullptr) {
        const QWidget* parent = child->parentWidget();
        // Moves the rectangle into the parent's coordinates, the ones the siblings' geometry uses:
        // (5, 5) in a child at (10, 20) becomes (15, 25).
        area.translate(child->pos());
        const QObjectList& siblings = parent->children();
        // Qt stacks sibling widgets in the order of the children list, later ones on top, so the
        // search starts just behind the child. A sibling's whole rectangle counts as covering,
        // even where it paints nothing.
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(child)) + 1; i < siblings.size(); ++i) {
            const auto* sibling = qobject_cast<const QWidget*>(siblings.at(i));
            if (sibling != nullptr && !sibling->isWindow() && sibling->isVisibleTo(&root) && sibling->geometry().intersects(area))
                return true;
        }
        child = parent;
    }
    return false;
}

// Every text the widget itself shows, in its own coordinates.
void CollectTexts(QWidget& widget, std::vector<TTextArea>& texts)
{
    const QString name = QString::fromLatin1(widget.metaObject()->className())
        + (widget.objectName().isEmpty() ? QString() : QLatin1Char('/') + widget.objectName());
    // Blank texts and empty areas are dropped here, so the branches below need not test for them.
    // simplified() folds line breaks and tabs, which keeps a finding on one line with its columns
    // intact.
    const auto add = [&](const QRect& area, const QRect& text, const QString& shown) {
        if (!shown.trimmed().isEmpty() && !area.isEmpty())
            texts.push_back({ area, text, name + QStringLiteral("\t\"") + shown.simplified() + QLatin1Char('"'), shown });
    };
    QStyle* style = widget.style();
    // The order of the casts matters: check boxes and radio buttons are also QAbstractButtons and
    // would otherwise be measured over the whole button, indicator included.
    if (auto* label = qobject_cast<QLabel*>(&widget)) {
        if (label->pixmap().isNull())
            add(label->rect(), Shrunk(label->contentsRect(), 1), label->text());
    } else if (auto* check = qobject_cast<QCheckBox*>(&widget)) {
        QStyleOptionButton option;
        option.initFrom(check);
        option.text = check->text();
        add(check->rect(), style->subElementRect(QStyle::SE_CheckBoxContents, &option, check), check->text());
    } else if (auto* radio = qobject_cast<QRadioButton*>(&widget)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = radio->text();
        add(radio->rect(), style->subElementRect(QStyle::SE_RadioButtonContents, &option, radio), radio->text());
    } else if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
        // Buttons with an icon are skipped, as the icon's colours would be taken for the text's.
        if (!button->text().isEmpty() && button->icon().isNull())
            add(button->rect(), Shrunk(button->rect(), 4), button->text());
    } else if (auto* edit = qobject_cast<QLineEdit*>(&widget)) {
        add(edit->rect(), Shrunk(edit->rect(), 3), edit->text());
    } else if (auto* combo = qobject_cast<QComboBox*>(&widget)) {
        // An editable box shows its text in a line edit of its own, which CheckScene reaches as a
        // child widget.
        if (!combo->isEditable()) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            const QRect field = style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
            // An item with an icon passes an empty string, which add drops.
            add(field, Shrunk(field, 1), combo->itemIcon(combo->currentIndex()).isNull() ? combo->currentText() : QString());
        }
    } else if (auto* group = qobject_cast<QGroupBox*>(&widget)) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel;
        option.textAlignment = group->alignment();
        const QRect title = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        // The area is 2 pixels wider on all sides than the title, to take in more of the
        // background around the letters.
        add(title.adjusted(-2, -2, 2, 2), title, group->title());
    } else if (auto* tabs = qobject_cast<QTabBar*>(&widget)) {
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->isTabVisible(i) && tabs->isTabEnabled(i) && tabs->tabIcon(i).isNull())
                add(tabs->tabRect(i), Shrunk(tabs->tabRect(i), 4), tabs->tabText(i));
    } else if (auto* header = qobject_cast<QHeaderView*>(&widget)) {
        if (header->model() != nullptr)
            for (int i = 0; i < header->count(); ++i) {
                // Sections may have been moved by the user, so the visual position i is turned
                // into the logical index that the model and the size calls expect.
                const int section = header->logicalIndex(i);
                if (header->isSectionHidden(section) || header->sectionSize(section) <= 0)
                    continue;
                const int at = header->sectionViewportPosition(section);
                const QRect rect = header->orientation() == Qt::Horizontal
                    ? QRect(at, 0, header->sectionSize(section), header->height())
                    : QRect(0, at, header->width(), header->sectionSize(section));
                if (header->model()->headerData(section, header->orientation(), Qt::DecorationRole).isValid())
                    continue;
                add(rect, Shrunk(rect, 3),
                    header->model()->headerData(section, header->orientation(), Qt::DisplayRole).toString());
            }
    }
    // An item view's texts are its rows', drawn on its viewport.
    if (auto* view = qobject_cast<QAbstractItemView*>(widget.parentWidget()); view != nullptr && &widget == view->viewport()
        && view->model() != nullptr) {
        // Items are found by probing points on a grid, which works for any kind of view without
        // knowing its layout. The set keeps an item hit by many points from being measured again;
        // an item smaller than the 8 by 4 step can be missed.
        std::set<QPersistentModelIndex> seen;
        const QRect viewport = widget.rect();
        for (int y = 1; y < viewport.height(); y += 4)
            for (int x = 1; x < viewport.width(); x += 8) {
                const QModelIndex index = view->indexAt(QPoint(x, y));
                if (!index.isValid() || !seen.insert(index).second)
                    continue;
                if (index.data(Qt::DecorationRole).isValid() || !(index.flags() & Qt::ItemIsEnabled))
                    continue;
                // Cut to the viewport, so a row that is partly scrolled out is measured on the
                // part that shows.
                const QRect rect = view->visualRect(index) & viewport;
                add(rect, Shrunk(rect, 2), index.data(Qt::DisplayRole).toString());
            }
    }
}

std::unique_ptr<QWidget> Build(const TScene& scene, const TSceneOptions& options)
{
    std::unique_ptr<QWidget> widget = scene.Make(options);
    if (!widget)
        return nullptr;
    StyleScene(*widget);
    // A size given in the options wins. Otherwise a size the scene has set itself is kept, and the
    // size hint, at least 16 by 16, serves the rest.
    if (options.Width > 0 && options.Height > 0)
        widget->resize(options.Width, options.Height);
    else if (widget->size().isEmpty() || !widget->testAttribute(Qt::WA_Resized))
        widget->resize(widget->sizeHint().expandedTo(QSize(16, 16)));
    // Must be set before show(): the widget then counts as visible and is laid out, but no window
    // appears.
    widget->setAttribute(Qt::WA_DontShowOnScreen, true);
    widget->show();
    // Lets pending layout and style events run before the scene is grabbed.
    QApplication::processEvents();
    return widget;
}

int CheckScene(const TScene& scene, const TSceneOptions& options, std::set<const TKnownFinding*>& AFound)
{
    std::unique_ptr<QWidget> root = Build(scene, options);
    if (!root) {
        std::fprintf(stderr, "velgallery: scene %s rendered nothing\n", scene.Name.c_str());
        return 1;
    }
    // MeasureContrast reads the scan lines as QRgb values, which needs a format of 32 bits per
    // pixel.
    const QImage image = root->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double scale = image.devicePixelRatio();
    std::vector<QWidget*> widgets { root.get() };
    for (QWidget* child : root->findChildren<QWidget*>())
        widgets.push_back(child);
    int failures = 0;
    for (QWidget* widget : widgets) {
        // A child that is a window of its own is not part of the root's picture.
        if (widget->isWindow() && widget != root.get())
            continue;
        if (!Shows(*widget, *root))
            continue;
        std::vector<TTextArea> texts;
        CollectTexts(*widget, texts);
        const QRect visible = widget->visibleRegion().boundingRect();
        const QPoint origin = widget->mapTo(root.get(), QPoint(0, 0));
        for (TTextArea& text : texts) {
            const auto toImage = [&](const QRect& rect) {
                const QRect inRoot = (rect & visible).translated(origin);
                // A QRect's right and bottom are the last pixel inside, so one is added before
                // scaling and taken off after. At scale 2 the columns 10 to 19 become 20 to 39.
                return QRect(QPoint(int(inRoot.left() * scale), int(inRoot.top() * scale)),
                    QPoint(int((inRoot.right() + 1) * scale) - 1, int((inRoot.bottom() + 1) * scale) - 1));
            };
            if (Covered(*widget, text.Text, *root))
                continue;
            // A text the view or the scene's edge cuts is read where it shows in full.
            if ((text.Text & visible) != text.Text || !image.rect().contains(toImage(text.Text)))
                continue;
            const TTextKind kind = KindOf(text.Shown);
            if (kind == tkPicture)
                continue;
            const double ratio = MeasureContrast(image, { toImage(text.Area), toImage(text.Text), {}, {} });
            if (ratio < (kind == tkText ? MinimumRatio : MinimumGraphicRatio)) {
                if (const TKnownFinding* known = KnownFinding(scene.Name, text.Label, options.Dark)) {
                    std::printf("%s\t%s\t%.2f\tknown: %s\n", scene.Name.c_str(), text.Label.toUtf8().constData(), ratio,
                        known->Reason);
                    AFound.insert(known);
                    // Skips the failure count below, so a known finding is printed without failing
                    // the run.
                    continue;
                }
                std::printf("%s\t%s\t%.2f\n", scene.Name.c_str(), text.Label.toUtf8().constData(), ratio);
                ++failures;
            }
        }
    }
    root->hide();
    return failures == 0 ? 0 : 1;
}

} // namespace

int RunContrastCheck(const TSceneOptions& options, const std::string& sceneName)
{
    if (!sceneName.empty()) {
        const TScene* scene = FindScene(sceneName);
        if (scene == nullptr) {
            std::fprintf(stderr, "velgallery: no scene %s (--list names them)\n", sceneName.c_str());
            return 1;
        }
        std::set<const TKnownFinding*> found;
        // The set is dropped here: after one scene, entries of the other scenes would wrongly seem
        // to be out of date.
        return CheckScene(*scene, options, found);
    }
    int result = 0;
    std::set<const TKnownFinding*> found;
    // No early exit, so one run reports the findings of all scenes.
    for (const TScene& scene : Scenes())
        result |= CheckScene(scene, options, found);
    // Entries for the other theme are passed over, as this run had no chance to find them. An
    // entry of this theme that was not met fails the run.
    for (const TKnownFinding& known : KnownFindings)
        if (known.Dark == options.Dark && !found.count(&known)) {
            std::printf("%s\t%s\tno longer found: take it off the list of known findings\n", known.Scene, known.Label);
            result = 1;
        }
    return result;
}

} // namespace GalleryScenes
