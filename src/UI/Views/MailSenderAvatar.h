#pragma once

// The round picture of a message's sender in the reading pane: the contact's photo when
// one is known, otherwise a disc in a colour hashed from address and name with the
// sender's initials. Paints itself and takes no mouse input.

#include <QtWidgets/QWidget>

#include <cstdint>
#include <string>
#include <string_view>

namespace Velmora::UI {

class TMailSenderAvatar final : public QWidget {
public:
    static constexpr int PhotoSide = 96;

    explicit TMailSenderAvatar(QWidget* AParent = nullptr);

    // One of eight colours (#AARRGGBB) from a djb2 hash of "address|name", lower-cased.
    static uint32_t ColorFor(std::string_view ADisplayName, std::string_view AAddress);
    // One or two characters (whole characters, never half of one) or "?".
    static std::string InitialsFor(std::string_view ADisplayName, std::string_view AAddress);

    void SetIdentity(const std::string& ADisplayName, const std::string& AAddress, const std::string& APhotoPath,
        const std::string& APhotoVersion);
    void Clear();
    void ApplyPalette(uint32_t ABorderColor) { SetBorderColor(ABorderColor); }
    void SetAddress(const std::string& AValue);
    void SetDisplayName(const std::string& AValue);
    void SetPhotoPath(const std::string& AValue);
    void SetPhotoVersion(const std::string& AValue);
    void SetBorderColor(uint32_t AValue);

    const std::string& Address() const { return FAddress; }
    const std::string& DisplayName() const { return FDisplayName; }
    uint32_t BorderColor() const { return FBorderColor; }
    // The prepared photo (null without one); prepares it when path or version changed.
    const QImage& PreparedPhoto();
    // Photo files read so far (a probe for tests).
    int PhotoLoadCount() const { return FPhotoLoads; }

    QSize sizeHint() const override { return { 42, 42 }; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    void ResetPhoto();
    void LoadPhoto();

    std::string FAddress;
    uint32_t FBorderColor = 0xFFD7E2EE;
    std::string FDisplayName;
    std::string FLoadedPhotoKey;
    bool FPhotoTried = false;
    QImage FPhotoBitmap;
    std::string FPhotoPath;
    std::string FPhotoVersion;
    int FPhotoLoads = 0;
};

}
