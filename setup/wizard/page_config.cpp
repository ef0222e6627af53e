/*
 * Turns one dialog section of the configure profile into plain data from which a page can be
 * built. Read clears the old state, takes most page-wide settings from the page's section, its
 * base or a common section, in that order, and then collects the numbered objects. ReadObjects
 * sorts these by name prefix into shapes, one destination panel and lists of controls, and
 * ReadObjectSection lays a control's own keys over its base's. GetString, GetNumber and
 * NumberedKeys work on the section names that Read stores, so Read has to come first.
 */
#include "wizard/page_config.h"

#include "commands/cmd_operator.h"
#include "env/env_text.h"
#include "env/install_env.h"
#include "profile/text.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

constexpr const char* kCommonSection = "DLG_COMMON";

struct KindPrefix {
    const char* prefix;
    ObjectKind kind;
};

// Tried in this order; the first prefix found anywhere in the name decides.
constexpr KindPrefix kKindPrefixes[] = {
    {"LINK.", ObjectKind::Link},
    {"STATIC.", ObjectKind::Static},
    {"BITMAP.", ObjectKind::Bitmap},
    {"BUTTON.", ObjectKind::Button},
    {"LANG.", ObjectKind::Lang},
    {"EDIT.", ObjectKind::Edit},
    {"DEST_DIR.", ObjectKind::DestDir},
    {"AVI.", ObjectKind::Avi},
    {"RESULTLIST.", ObjectKind::ResultList},
    {"LINE.", ObjectKind::Line},
    {"RECTANGLE.", ObjectKind::Rectangle},
    {"EDGE.", ObjectKind::Edge},
    {"GROUP_BOX.", ObjectKind::GroupBox},
    {"GRADIENTRECT.", ObjectKind::GradientRect},
};

// An empty result means the object is a control or the destination panel, so ReadObjects uses this
// both as the test and as the conversion.
std::optional<ShapeKind> ShapeOf(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Line: return ShapeKind::Line;
    case ObjectKind::Rectangle: return ShapeKind::Rectangle;
    case ObjectKind::Edge: return ShapeKind::Edge;
    case ObjectKind::GroupBox: return ShapeKind::GroupBox;
    case ObjectKind::GradientRect: return ShapeKind::GradientRect;
    default: return std::nullopt;
    }
}

// Switch keys: any non-zero number is on.
bool IsTrueNumber(const std::string& text)
{
    return ProfileNumber(text) != 0;
}

// Strips blanks, tabs and quotes and upper-cases the rest, because ReadObjectKey compares with
// upper-case literals.
std::string TrimmedKey(std::string_view key)
{
    return UpperCase(std::string(profile_text::Trim(key, " \t\"", " \t\"")));
}

}  // namespace

// Table order beats position in the name: "static.link.a" becomes "STATIC.LINK.A" and gives Link,
// since "LINK." is tried first. The dot is part of the match, so "BUTTONS" alone gives None.
ObjectKind ObjectKindOf(const std::string& sectionName)
{
    const std::string upper = UpperCase(sectionName);
    for (const KindPrefix& entry : kKindPrefixes)
        if (upper.find(entry.prefix) != std::string::npos)
            return entry.kind;
    return ObjectKind::None;
}

// Restores the defaults, so that a key missing from the next section cannot leave the previous
// page's value behind.
void CPageConfig::Clear()
{
    section_.clear();
    baseSection_.clear();
    caption_.clear();
    backBitmap_.clear();
    stretch_ = 0;
    rect_.reset();
    ownRect_ = false;
    positionType_ = kPositionCentre;
    cancelBlocked_ = 0;
    shapes_.clear();
    for (auto& collection : objects_)
        collection.clear();
    destinationPanel_.reset();
}

bool CPageConfig::Read(const std::string& sectionName)
{
    const std::string section = sectionName;  // the name may be this object's own
    // Clearing comes before the test of the name, so a failed Read leaves an empty configuration
    // and not the last page's.
    Clear();
    if (section.empty())
        return false;
    const CProfileFile& profile = env_.ConfigureProfile();
    section_ = section;
    // A page has one level of base: the name is used as written and the base's own BASE_ON is not
    // followed, unlike the chains of objects.
    profile.GetString(section_.c_str(), "BASE_ON", baseSection_);

    bool fromPage = false;
    if (!GetFromPageBaseCommon("CAPTION", caption_, fromPage))
        caption_ = env_.Model().programName;
    GetFromPageBaseCommon("BACK_BMP", backBitmap_, fromPage);
    std::string text;
    if (GetFromPageBaseCommon("STRETCH_BACK_BMP", text, fromPage))
        stretch_ = ProfileNumber(text);
    // The first section that holds a rectangle wins as a whole. One found in the page or its base
    // sets ownRect_; one from the common section fills rect_ but leaves ownRect_ false.
    for (const std::string& where : {section_, baseSection_, std::string(kCommonSection)}) {
        RECT rect{};
        if (!where.empty() && profile.GetRect(where.c_str(), "DLG_RECT", rect)) {
            rect_ = rect;
            ownRect_ = where != kCommonSection;
            break;
        }
    }
    // Any text other than FREE or FULL_SCREEN, in either case of letters, means centred. Such a
    // text in the page still hides the common section's value.
    if (GetFromPageBaseCommon("DLG_POS_TYPE", text, fromPage)) {
        const std::string type = UpperCase(text);
        positionType_ = type == "FREE" ? kPositionFree
                        : type == "FULL_SCREEN" ? kPositionFullScreen
                                                : kPositionCentre;
    }
    // Read from the page's own section alone, so neither a base nor the common section can block
    // cancelling for it.
    profile.GetNumber(section_.c_str(), "BLOCK_CANCEL", cancelBlocked_);
    // Has to follow the reading of BASE_ON, because the object list is merged from section_ and
    // baseSection_.
    ReadObjects();
    return true;
}

const std::vector<OBJECT_INFO>& CPageConfig::Objects(ObjectKind kind) const
{
    static const std::vector<OBJECT_INFO> none;
    const auto index = static_cast<size_t>(kind);
    // None is the last enumerator and equals the array's size, so it gets the shared empty list.
    // Shape kinds and DestDir have slots too, but these stay empty because ReadObjects stores
    // those objects elsewhere.
    return index < objects_.size() ? objects_[index] : none;
}

// The flag tells the two successes apart: true with the flag set is a value of the page or its
// base, true without it is one of the common section.
bool CPageConfig::GetFromPageBaseCommon(const char* key, std::string& value, bool& fromPageOrBase) const
{
    fromPageOrBase = GetString(key, value);
    return fromPageOrBase || env_.ConfigureProfile().GetString(kCommonSection, key, value);
}

bool CPageConfig::GetString(const char* key, std::string& value) const
{
    const CProfileFile& profile = env_.ConfigureProfile();
    return profile.GetString(section_.c_str(), key, value) ||
           (!baseSection_.empty() && profile.GetString(baseSection_.c_str(), key, value));
}

bool CPageConfig::GetNumber(const char* key, DWORD& value) const
{
    const CProfileFile& profile = env_.ConfigureProfile();
    return profile.GetNumber(section_.c_str(), key, value) ||
           (!baseSection_.empty() && profile.GetNumber(baseSection_.c_str(), key, value));
}

// With a count of 4, keys 0, 2 and 5 in the page and 1 and 2 in the base, the union is 0, 1, 2, 5
// and the result 0, 1, 2. The count is a limit on the numbers, not on how many keys there are.
std::vector<DWORD> CPageConfig::NumberedKeys(const char* countKey, const char* prefix) const
{
    DWORD count = 0;
    if (!GetNumber(countKey, count))
        return {};
    const CProfileFile& profile = env_.ConfigureProfile();
    std::vector<DWORD> numbers = profile.NumberedKeys(section_.c_str(), prefix);
    if (!baseSection_.empty()) {
        const std::vector<DWORD> inBase = profile.NumberedKeys(baseSection_.c_str(), prefix);
        std::vector<DWORD> both;
        // Both lists must be ascending for the union, which keeps a number found in both once.
        // Which section's value applies is settled later, when GetString asks the page first.
        std::set_union(numbers.begin(), numbers.end(), inBase.begin(), inBase.end(), std::back_inserter(both));
        numbers = std::move(both);
    }
    // Cuts from the first number that is not below the count; a count of 0 leaves nothing.
    numbers.erase(std::lower_bound(numbers.begin(), numbers.end(), count), numbers.end());
    return numbers;
}

bool CPageConfig::GetObjectSection(const char* key, std::string& section) const
{
    std::string name;
    return GetString(key, name) && !name.empty() &&
           env_.ConfigureProfile().FindPlatformSection(name, section);
}

// Gives back the section's name and not the value, so the caller can read the key in whatever form
// it needs. For a chain A, B, A without the key, the second A is found in `visited` and the result
// is empty.
std::string CPageConfig::KeySection(const std::string& objectSection, const char* key) const
{
    const CProfileFile& profile = env_.ConfigureProfile();
    std::vector<std::string> visited;
    std::string section = objectSection;
    std::string value;
    while (!section.empty() &&
           std::none_of(visited.begin(), visited.end(), [&section](const std::string& seen) {
               return profile_text::EqualNoCase(seen, section);
           })) {
        if (profile.GetString(section.c_str(), key, value))
            return section;
        visited.push_back(section);
        std::string base;
        // The look-up writes the resolved base into `section`, which the loop then tests against
        // the visited names.
        if (!profile.GetString(section.c_str(), "BASE_ON", base) || base.empty() ||
            !profile.FindPlatformSection(base, section))
            break;
    }
    return {};
}

void CPageConfig::ReadObjects()
{
    for (const DWORD i : NumberedKeys("NUM_OF_OBJ", "OBJ_")) {
        const std::string key = "OBJ_" + std::to_string(i);
        std::string name;
        if (!GetString(key.c_str(), name) || name.empty())
            continue;  // numbering gaps are allowed
        const ObjectKind kind = ObjectKindOf(name);
        // Needed before the indexing below: objects_ has no slot for None, whose value is one past
        // the end.
        if (kind == ObjectKind::None)
            continue;
        // Shapes are read straight from their section without a BASE_ON chain or a command check.
        // One whose section is not found is dropped.
        if (const std::optional<ShapeKind> shape = ShapeOf(kind)) {
            std::string section;
            if (env_.ConfigureProfile().FindPlatformSection(name, section))
                shapes_.push_back(ReadShape(section, *shape));
            continue;
        }
        OBJECT_INFO object;
        if (!ReadObject(name, object))
            continue;
        if (kind == ObjectKind::DestDir)
            destinationPanel_ = std::move(object);  // only the last one counts
        else
            objects_[static_cast<size_t>(kind)].push_back(std::move(object));
    }
    // Waits until the loop is done, since a text may have a lower number than the band it lies on.
    LetGradientsShowThroughTexts();
}

// A text on a gradient band whose back colour is one of the band's own
// colours stands for the band: a package gives it the colour so that a
// control that cannot be transparent blends in. It is drawn transparent,
// so the band runs on behind it in either direction; any other colour is a
// box the package means, and stays.
void CPageConfig::LetGradientsShowThroughTexts()
{
    // Edges may touch: on a band at x 10 and 100 wide, a text at x 20 may be 90 wide, as 110 is
    // not beyond 110, but not 91. A text of size 0 is judged by its corner alone.
    const auto onGradient = [this](const OBJECT_INFO& text) {
        return std::any_of(shapes_.begin(), shapes_.end(), [&text](const SHAPE_INFO& band) {
            const bool inside = band.kind == ShapeKind::GradientRect && text.position.x >= band.position.x &&
                                text.position.y >= band.position.y &&
                                text.position.x + text.size.cx <= band.position.x + band.size.cx &&
                                text.position.y + text.size.cy <= band.position.y + band.size.cy;
            return inside && (text.backColour == band.startColour || text.backColour == band.endColour);
        });
    };
    // Only the flag is dropped; the colour value stays in the object. Other control kinds keep
    // their back colour even on a band.
    for (OBJECT_INFO& text : objects_[static_cast<size_t>(ObjectKind::Static)])
        if (text.backColourGiven && onGradient(text))
            text.backColourGiven = false;
}

bool CPageConfig::ReadObject(const std::string& name, OBJECT_INFO& object) const
{
    std::string section;
    if (!env_.ConfigureProfile().FindPlatformSection(name, section))
        return false;
    std::vector<std::string> visiting;
    if (!ReadObjectSection(section, object, visiting))
        return false;
    // Checked after the whole chain is merged, because the command's type may come from a base and
    // its parameters from the section itself. On false the object may be partly filled, and
    // ReadObjects discards it.
    return commands_.CheckCommandTarget(object.command);
}

// The base object first, then the section's own keys over it. A BASE_ON
// chain that comes back to a section it passed stops there.
bool CPageConfig::ReadObjectSection(const std::string& section, OBJECT_INFO& object,
                                    std::vector<std::string>& visiting) const
{
    const CProfileFile& profile = env_.ConfigureProfile();
    if (std::any_of(visiting.begin(), visiting.end(), [&section](const std::string& seen) {
            return profile_text::EqualNoCase(seen, section);
        }))
        return true;
    // Recorded before the base is read, otherwise two sections based on each other would recurse
    // without end.
    visiting.push_back(section);
    std::string base;
    std::string baseSection;
    // The result is ignored on purpose of the merge: a base that cannot be read does not stop the
    // section's own keys from being applied.
    if (profile.GetString(section.c_str(), "BASE_ON", base) && !base.empty() &&
        profile.FindPlatformSection(base, baseSection))
        ReadObjectSection(baseSection, object, visiting);
    // Set after the base's call, which has written its own name here, so the outermost section's
    // name remains.
    object.section = section;

    std::vector<std::string> lines;
    if (!profile.GetKeyList(section.c_str(), lines))
        return false;
    for (const std::string& line : lines) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        // Only the key is taken from the line; ReadObjectKey fetches the value again through the
        // reader that suits its type.
        ReadObjectKey(section, TrimmedKey(std::string_view(line).substr(0, equals)), object);
    }
    return true;
}

// Called once per key line, so a key the section lacks leaves the base's value or the default
// alone. Unknown keys are passed over.
void CPageConfig::ReadObjectKey(const std::string& section, const std::string& key,
                                OBJECT_INFO& object) const
{
    const CProfileFile& profile = env_.ConfigureProfile();
    const char* s = section.c_str();
    const char* k = key.c_str();
    std::string text;
    const auto readText = [&](std::string& field) { profile.GetString(s, k, field); };
    const auto readBool = [&](bool& field) {
        if (profile.GetString(s, k, text))
            field = IsTrueNumber(text);
    };
    // COLOR, HI_COLOR and DIS_COLOR share one flag, so giving one of them marks all three as
    // given, the others at their inherited or default values.
    const auto readColour = [&](DWORD& field, bool& given) {
        if (profile.GetColor(s, k, field))
            given = true;
    };

    if (key == "NAME") readText(object.text);
    else if (key == "POSITION") profile.GetPoint(s, k, object.position);
    else if (key == "SIZE") profile.GetSize(s, k, object.size);
    else if (key == "CMD_TYPE") readText(object.command.type);
    else if (key == "TOOLTIP") readText(object.tooltip);
    else if (key == "SCRIPT") readText(object.script);
    else if (key == "COLOR") readColour(object.colour, object.coloursGiven);
    else if (key == "HI_COLOR") readColour(object.highlightColour, object.coloursGiven);
    else if (key == "DIS_COLOR") readColour(object.disabledColour, object.coloursGiven);
    else if (key == "TRANS_COLOR") readColour(object.transparentColour, object.transparentColourGiven);
    else if (key == "BACK_COLOR") readColour(object.backColour, object.backColourGiven);
    else if (key == "USE_BITMAP_ICON") readBool(object.useBitmaps);
    else if (key == "ON_BITMAP") readText(object.onBitmap);
    else if (key == "OFF_BITMAP") readText(object.offBitmap);
    else if (key == "CLICKED_BITMAP") readText(object.clickedBitmap);
    else if (key == "FONT") {
        if (profile.GetString(s, k, text) && !text.empty()) {
            // ReadFont starts from a fresh FONT_INFO, so a section's font replaces an inherited
            // one entirely and is not mixed with it.
            object.font = ReadFont(env_, text);
            object.fontGiven = true;
        }
    }
    else if (key == "ENABLE") readBool(object.enabled);
    else if (key == "SHOW") readBool(object.shown);
    else if (key == "UNSUPPORTED_OS") readText(object.unsupportedOs);
    else if (key == "DATA_SECTION") readText(object.dataSection);
    else if (key == "AVI_FILE") readText(object.aviFile);
    else if (key == "DEFAULT_BUTTON") readBool(object.defaultButton);
    else if (key == "TEXT_FILE") readText(object.textFile);
    else if (key == "TEXT_ALIGN_CENTER") readBool(object.centred);
    else if (key.rfind("CMD_PARAM", 0) == 0 && key.size() >= 10) {
        // For "CMD_PARAM3.64" the digit gives 3, the suffix is ".64" and the value goes to
        // params[2].
        const int number = key[9] - '0';
        const std::string suffix = key.substr(10);
        if (number < 1 || number > static_cast<int>(CommandRecord::kParamCount))
            return;
        // A second digit counts as a suffix, so "CMD_PARAM12" is ignored and does not touch
        // parameter 1. A ".64" key shares the plain key's slot and is skipped on other systems.
        if (suffix.empty() || (suffix == ".64" && env_.SystemDirs().is64Bit)) {
            profile.GetString(s, k, text);
            object.command.params[number - 1] = CommandRecord::Field(text);
        }
    }
}

SHAPE_INFO CPageConfig::ReadShape(const std::string& section, ShapeKind kind) const
{
    const CProfileFile& profile = env_.ConfigureProfile();
    const char* s = section.c_str();
    SHAPE_INFO shape;
    shape.kind = kind;
    profile.GetPoint(s, "POSITION", shape.position);
    profile.GetSize(s, "SIZE", shape.size);
    DWORD number = 0;
    if (profile.GetNumber(s, "LINE_WIDTH", number))
        shape.lineWidth = static_cast<LONG>(number);
    profile.GetColor(s, "COLOR", shape.colour);
    profile.GetColor(s, "START_COLOR", shape.startColour);
    profile.GetColor(s, "END_COLOR", shape.endColour);
    // For the other shapes these keys are not looked at, so their caption stays empty and
    // backColourGiven false.
    if (kind == ShapeKind::GroupBox) {
        std::string text;
        if (profile.GetString(s, "NAME", text))
            shape.caption = std::string(profile_text::CutAtBoundary(text, 259));
        if (profile.GetString(s, "FONT", text) && !text.empty())
            shape.font = ReadFont(env_, text);
        shape.backColourGiven = profile.GetColor(s, "BACK_COLOR", shape.backColour);
    }
    return shape;
}

// The section name is used as given, with no platform look-up and no BASE_ON.
FONT_INFO CPageConfig::ReadFont(const CInstallEnv& env, const std::string& fontSection)
{
    const CProfileFile& profile = env.ConfigureProfile();
    const char* s = fontSection.c_str();
    FONT_INFO font;
    profile.GetString(s, "LF_FACENAME", font.faceName);
    DWORD number = 0;
    if (profile.GetNumber(s, "LF_HEIGHT", number))
        font.height = static_cast<LONG>(number);
    if (profile.GetNumber(s, "LF_WIDTH", number))
        font.width = static_cast<LONG>(number);
    // `number` is shared by the reads, so it is tested only after a successful one. With
    // LF_WIDTH=8 and no LF_BOLD, the 8 must not make the font bold.
    if (profile.GetNumber(s, "LF_BOLD", number) && number != 0)
        font.weight = 700;
    font.italic = profile.GetNumber(s, "LF_ITALIC", number) && number != 0;
    font.underline = profile.GetNumber(s, "LF_UNDERLINE", number) && number != 0;
    return font;
}
