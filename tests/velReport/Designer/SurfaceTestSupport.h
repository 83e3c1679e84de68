/*
 * Gives surface tests a ready report, a surface that shows it and helpers that drive it with mouse
 * calls. Objects are placed in micrometres, while the mouse works in surface pixels, so Centre, Mm
 * and Offset bridge the two. What the surface does comes back by two ways: the host keeps counts
 * and the last arguments of its calls, and the callbacks set in SetUp count selection changes and
 * modifications.
 */
#pragma once
// A design surface over a small report (one A4 page with a page header and a data band) and
// a host that records what the surface asks of its window.

#include "velReport/Designer/Surface.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velReport::SurfaceTesting {

class TRecordingSurfaceHost : public IvrSurfaceHost {
public:
    void SurfaceRepaint() override { ++Repaints; }
    void SurfaceResize(double AWidth, double AHeight) override
    {
        Width = AWidth;
        Height = AHeight;
    }
    void SurfaceCursor(TvrSurfaceCursor ACursor) override { Cursor = ACursor; }
    void OpenTextEditor(const TvrSurfaceRect& ARect, double AFontPixels, const std::string& AText) override
    {
        EditorOpen = true;
        EditorRect = ARect;
        EditorFont = AFontPixels;
        EditorText = AText;
    }
    // Hands back EditorText, which a test may overwrite while the editor is open to stand for
    // typing; left alone, it is the text the editor was opened with.
    std::string CloseTextEditor() override
    {
        EditorOpen = false;
        ++EditorCloses;
        return EditorText;
    }
    void FocusSurface() override { ++Focuses; }

    int Repaints = 0;
    double Width = 0;
    double Height = 0;
    TvrSurfaceCursor Cursor = scDefault;
    bool EditorOpen = false;
    TvrSurfaceRect EditorRect;
    double EditorFont = 0;
    std::string EditorText;
    int EditorCloses = 0;
    int Focuses = 0;
};

class SurfaceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Page = Report->AddPage();
        Header = Page->AddBand(bkPageHeader, 20000);
        Data = Page->AddBand(bkMasterData, 30000);
        // Both callbacks are in place before SetReport, so whatever that call reports is counted
        // too.
        Surface.OnSelectionChanged = [this](TvrElement* AElement) {
            ++SelectionChanges;
            LastSelected = AElement;
        };
        Surface.OnModified = [this] { ++Modifications; };
        Surface.SetReport(Report.get());
    }

    // An object of the band at the position and size (micrometres); the surface relaid out.
    template <typename T> T* Place(TvrBand* ABand, TvrLength ALeft, TvrLength ATop, TvrLength AWidth, TvrLength AHeight)
    {
        T* object = ABand->AddObject<T>();
        object->SetBounds(ALeft, ATop, AWidth, AHeight);
        Surface.Rebuild();
        return object;
    }
    TvrSurfacePoint Centre(const TvrObject* AObject) const
    {
        const TvrSurfaceRect r = Surface.ObjectRect(AObject);
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    // 96 pixels to 25.4 mm, so 5 mm give about 18.9. No zoom factor enters: the distances fit zoom
    // 1.
    static double Mm(double AMillimetres) { return AMillimetres * 96.0 / 25.4; }
    static TvrSurfacePoint Offset(TvrSurfacePoint APoint, double ADxMm, double ADyMm)
    {
        return {APoint.X + Mm(ADxMm), APoint.Y + Mm(ADyMm)};
    }
    // A left-button press, one move and the release.
    void Drag(TvrSurfacePoint AFrom, TvrSurfacePoint ATo, TvrShiftState AShift = 0)
    {
        Surface.MouseDown(true, AShift, AFrom);
        Surface.MouseMove(AShift, ATo);
        Surface.MouseUp(true, AShift, ATo);
    }

    std::unique_ptr<TvrReport> Report = std::make_unique<TvrReport>();
    TRecordingSurfaceHost Host;
    // Takes the host's address, so Host is declared before it and outlives it, as does Report.
    TvrDesignSurface Surface {&Host};
    TvrPage* Page = nullptr;
    TvrBand* Header = nullptr;
    TvrBand* Data = nullptr;
    int SelectionChanges = 0;
    int Modifications = 0;
    TvrElement* LastSelected = nullptr;
};

} // namespace velReport::SurfaceTesting
