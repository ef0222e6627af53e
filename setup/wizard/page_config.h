// What a page's dialog section says: caption, background, rectangle,
// placement, cancel blocking, the shapes drawn on the background and the
// objects that become the page's controls. Reading it needs no window, so
// the page and its tests share this one reader.
#pragma once

#include "commands/command_record.h"
#include "profile/win_types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CCmdOperator;
class CInstallEnv;

// COLORREF values (0x00BBGGRR).
inline constexpr DWORD kButtonFaceColour = 0xF0F0F0;
inline constexpr DWORD kDefaultTransparentColour = 0xC6C3C6;

struct FONT_INFO {
    std::string faceName;  // LF_FACENAME
    LONG height = 0;       // LF_HEIGHT
    LONG width = 0;        // LF_WIDTH
    LONG weight = 0;       // 700 with LF_BOLD, else the default
    bool italic = false;
    bool underline = false;
};

// One object of a control kind, filled from its section.
struct OBJECT_INFO {
    std::string section;
    std::string text;  // NAME
    POINT position{0, 0};
    SIZE size{0, 0};  // 0: the control sizes itself
    CommandRecord command;
    std::string tooltip;
    std::string script;
    bool coloursGiven = false;
    bool transparentColourGiven = false;
    bool backColourGiven = false;
    DWORD highlightColour = 0;
    DWORD colour = 0;
    DWORD disabledColour = 0;
    DWORD transparentColour = kDefaultTransparentColour;
    DWORD backColour = kButtonFaceColour;
    bool useBitmaps = false;
    std::string onBitmap;
    std::string offBitmap;
    std::string clickedBitmap;
    bool fontGiven = false;
    FONT_INFO font;
    bool enabled = true;
    bool shown = true;
    std::string unsupportedOs;
    std::string dataSection;
    std::string aviFile;
    bool defaultButton = false;
    std::string textFile;
    bool centred = false;
};

enum class ShapeKind : uint16_t { Line = 4, Rectangle = 5, Edge = 6, GroupBox = 7, GradientRect = 8 };

struct SHAPE_INFO {
    ShapeKind kind = ShapeKind::Line;
    POINT position{0, 0};
    SIZE size{0, 0};
    LONG lineWidth = 1;
    DWORD colour = 0;
    DWORD startColour = 0xFF0000;
    DWORD endColour = 0xFFFFFF;
    std::string caption;  // group boxes only
    FONT_INFO font;
    bool backColourGiven = false;
    DWORD backColour = kButtonFaceColour;
};

// The object kinds, in the order their section-name prefixes are tried.
enum class ObjectKind {
    Link, Static, Bitmap, Button, Lang, Edit, DestDir, Avi, ResultList,
    Line, Rectangle, Edge, GroupBox, GradientRect, None
};
ObjectKind ObjectKindOf(const std::string& sectionName);

// Placement of the wizard frame.
enum PagePosition : int { kPositionCentre = 0, kPositionFree = 1, kPositionFullScreen = 2 };

class CPageConfig {
public:
    // The collections of control objects, in the order their controls are
    // created.
    static constexpr std::array<ObjectKind, 8> kControlOrder = {
        ObjectKind::Bitmap, ObjectKind::Avi, ObjectKind::Lang, ObjectKind::Edit,
        ObjectKind::Link, ObjectKind::Static, ObjectKind::Button, ObjectKind::ResultList};

    CPageConfig(const CInstallEnv& env, const CCmdOperator& commands) : env_(env), commands_(commands) {}

    // Reads the section; false only for an empty name.
    bool Read(const std::string& sectionName);
    void Clear();

    const std::string& Section() const { return section_; }
    const std::string& BaseSection() const { return baseSection_; }
    const std::string& Caption() const { return caption_; }
    const std::string& BackBitmap() const { return backBitmap_; }
    bool StretchBackBitmap() const { return stretch_ != 0; }
    // The page's client rectangle when DLG_RECT was found anywhere.
    const std::optional<RECT>& Rect() const { return rect_; }
    bool OwnRect() const { return ownRect_; }
    int PositionType() const { return positionType_; }
    DWORD CancelBlocked() const { return cancelBlocked_; }
    const std::vector<SHAPE_INFO>& Shapes() const { return shapes_; }
    const std::vector<OBJECT_INFO>& Objects(ObjectKind kind) const;
    const std::optional<OBJECT_INFO>& DestinationPanel() const { return destinationPanel_; }

    // Reads of the page's section, else its base section.
    bool GetString(const char* key, std::string& value) const;
    bool GetNumber(const char* key, DWORD& value) const;
    // The numbers n of the keys `prefix`n in the page's or its base
    // section that lie below the count key's value, ascending: the members
    // of a numbered list (numbering may leave gaps) that exist. Nothing
    // without the count key.
    std::vector<DWORD> NumberedKeys(const char* countKey, const char* prefix) const;
    // The object section a key names, resolved platform-first.
    bool GetObjectSection(const char* key, std::string& section) const;
    // The section of an object's BASE_ON chain that holds the key: the
    // object's own first, then its bases; empty when none does.
    std::string KeySection(const std::string& objectSection, const char* key) const;

    // One object of a control kind; false when its section is missing or
    // its launch target does not exist.
    bool ReadObject(const std::string& name, OBJECT_INFO& object) const;
    static FONT_INFO ReadFont(const CInstallEnv& env, const std::string& fontSection);

private:
    bool GetFromPageBaseCommon(const char* key, std::string& value, bool& fromPageOrBase) const;
    void ReadObjects();
    void LetGradientsShowThroughTexts();
    bool ReadObjectSection(const std::string& section, OBJECT_INFO& object,
                           std::vector<std::string>& visiting) const;
    void ReadObjectKey(const std::string& section, const std::string& key, OBJECT_INFO& object) const;
    SHAPE_INFO ReadShape(const std::string& section, ShapeKind kind) const;

    const CInstallEnv& env_;
    const CCmdOperator& commands_;
    std::string section_;
    std::string baseSection_;
    std::string caption_;
    std::string backBitmap_;
    DWORD stretch_ = 0;
    std::optional<RECT> rect_;
    bool ownRect_ = false;
    int positionType_ = kPositionCentre;
    DWORD cancelBlocked_ = 0;
    std::vector<SHAPE_INFO> shapes_;
    std::array<std::vector<OBJECT_INFO>, static_cast<size_t>(ObjectKind::None)> objects_;
    std::optional<OBJECT_INFO> destinationPanel_;
};
