// The feature tree facade: every row kept as a record and replayed into a new dialog, feature
// states and tooltips, the visibility level, and the dialog shown, hidden and closed.
#include "VZFeatureBrowserWidget/CameraFeatureBrowser.h"

#include "VZFeatureBrowserWidget/CameraFeatureWidget.h"
#include "platform/debuglog.h"
#include "qtcall/qtcall.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <utility>

namespace {

// Keeps a feature tree's rows as records, one list per visibility level, and drives the Qt window
// that displays them. Add calls append a record and also pass the row to the window if one exists.
// Showing a dialog works out which categories have content, replays the records in the order they
// were added and then connects the edit signals. Later changes go into the records first and reach
// the rows only while the dialog counts as visible. Copies of the facade share one state block,
// and parents have to be added before their children.
constexpr std::int64_t kIntMin = std::numeric_limits<int>::min();
constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();

// Integer rows show 32-bit values: every 64-bit value and limit is clamped to that range, never
// cut to its low bits.
int clampInt(std::int64_t value) {
    // Also used for the unsigned increment, which widens to 64 bits first: 4294967295 becomes
    // 2147483647 instead of turning into -1.
    return int(std::clamp(value, kIntMin, kIntMax));
}

// Maps a level to its array slot, Beginner 1 to 0 and Guru 3 to 2. Any other number gives -1,
// which callers must test before indexing.
int levelIndex(TYPE_LEVEL level) {
    return level >= LEVEL_BEGINNER && level <= LEVEL_GURU ? int(level) - 1 : -1;
}

} // namespace

// State shared by all copies of a facade through one shared_ptr. The callbacks of a standalone run
// hold a reference to it as well.
struct CameraFeatureBrowser::Private {
    // A QPointer turns null when the widget is deleted, so the tests for a widget stay valid
    // whoever destroys it.
    QPointer<CameraFeatureWidget> widget;
    QPointer<QWidget> parent;
    std::unique_ptr<vzqt::StandaloneRun> standalone;
    // Per level, the names of categories that directly hold a row. fill() adds their ancestors,
    // and replay() skips categories that are not in the set.
    std::array<std::set<std::string>, 3> categories;
    std::array<std::vector<FeatureRowRecord>, 3> records;
    // Child category to parent category, with an empty string for a top-level one. Only additions
    // at Guru level write it, so a category has to be added there too for its ancestors to be
    // found.
    std::map<std::string, std::string> parents;
    bool loading = false;
    // Handed to the widget at each fill and read back from it by getStepSlider().
    int steps = 1000;
    int x = 0, y = 0;
    TYPE_LEVEL visibility = LEVEL_BEGINNER;

    void append(TYPE_LEVEL level, FeatureRowRecord record, const std::string& category) {
        const int i = levelIndex(level);
        if (i < 0)
            return;
        // Relies on the order of the kind values: Text and everything after it are rows with a
        // feature, while Category and SubCategory must sort before it. Otherwise the empty
        // category name passed for those two would land in the set.
        if (record.kind >= FeatureRowRecord::Text)
            categories[i].insert(category);
        records[i].push_back(std::move(record));
    }
    void fill(IEventFeatureReceiver* receiver, std::map<std::string, bool>& states, bool created);
    void replay(int index, std::map<std::string, bool>& states);
};

CameraFeatureBrowser::CameraFeatureBrowser(std::uintptr_t parent)
    : d_(std::make_shared<Private>()) {
    // The parent is a native window handle. QWidget::find returns null for a window that this Qt
    // instance does not manage, and the dialog then has no parent.
    d_->parent = parent != 0 ? QWidget::find(WId(parent)) : nullptr;
    platform::debug_output("CameraFeatureBrowser!\n");
}

// Only the last holder of the shared state ends the standalone run. The count includes the
// callbacks made in showStandalone() for as long as they exist.
CameraFeatureBrowser::~CameraFeatureBrowser() {
    platform::debug_output("~CameraFeatureBrowser!\n");
    if (d_.use_count() > 1)
        return; // a copy still holds the state
    if (d_->standalone)
        d_->standalone->quit();
    platform::debug_output("CameraFeatureBrowser - Destructor\r\n");
    d_->standalone.reset();
    d_->widget.clear();
}

void CameraFeatureBrowser::addCategory(std::string name, TYPE_LEVEL level) {
    FeatureRowRecord r;
    r.kind = FeatureRowRecord::Category;
    r.categoryName = name;
    d_->append(level, r, {});
    // Callers add a category once per level; recording the parent link from the Guru call alone is
    // enough because the map is shared by all levels.
    if (level == LEVEL_GURU)
        d_->parents[name] = "";
    if (d_->widget)
        d_->widget->addCategory(name, level);
}

void CameraFeatureBrowser::addSubCategory(std::string parent, std::string name, TYPE_LEVEL level) {
    FeatureRowRecord r;
    r.kind = FeatureRowRecord::SubCategory;
    r.parentCategory = parent;
    r.rowName = name;
    d_->append(level, r, {});
    if (level == LEVEL_GURU)
        d_->parents[name] = parent;
    if (d_->widget)
        d_->widget->addSubCategory(parent, name, level);
}

void CameraFeatureBrowser::addIntFeature(std::string category, std::string name, std::int64_t value,
                                         std::int64_t minimum, std::int64_t maximum,
                                         std::uint32_t increment, TYPE_LEVEL level, bool readOnly,
                                         TYPE_SELECTOR selector) {
    addIntFeature(std::move(category), std::move(name), value, minimum, maximum, increment, level,
                  readOnly, selector, false);
}

void CameraFeatureBrowser::addIntFeature(std::string category, std::string name, std::int64_t value,
                                         std::int64_t minimum, std::int64_t maximum,
                                         std::uint32_t increment, TYPE_LEVEL level, bool readOnly,
                                         TYPE_SELECTOR selector, bool hexadecimal) {
    FeatureRowRecord r;
    r.kind = FeatureRowRecord::Integer;
    r.hexadecimal = hexadecimal ? 1 : 0;
    r.parentCategory = category;
    r.rowName = name;
    r.readOnly = readOnly;
    // The record keeps the full 64-bit numbers and only the widget call clamps them. A value of
    // 5000000000 stays intact here while the row shows 2147483647.
    r.intValue = value;
    r.intMinimum = minimum;
    r.intMaximum = maximum;
    r.intIncrement = increment;
    r.selectorKind = selector;
    d_->append(level, r, category);
    if (d_->widget)
        d_->widget->addIntFeature(category, name, clampInt(value), clampInt(minimum),
                                  clampInt(maximum), clampInt(increment), level, readOnly, false,
                                  SELECTOR_NONE, hexadecimal);
}

void CameraFeatureBrowser::addDoubleFeature(std::string category, std::string name, double value,
                                            double minimum, double maximum, double increment,
                                            TYPE_LEVEL level, TYPE_SLIDER slider, bool readOnly,
                                            TYPE_SELECTOR selector) {
    FeatureRowRecord r;
    r.kind = FeatureRowRecord::Double;
    r.parentCategory = category;
    r.rowName = name;
    r.readOnly = readOnly;
    r.doubleValue = value;
    r.doubleMinimum = minimum;
    r.doubleMaximum = maximum;
    r.doubleIncrement = increment;
    r.sliderKind = slider;
    r.selectorKind = selector;
    d_->append(level, r, category);
    if (d_->widget)
        d_->widget->addDoubleFeature(category, name, value, minimum, maximum, increment, level,
                                     slider, readOnly, false, selector);
}

void CameraFeatureBrowser::addEnumFeature(std::string category, std::string name, int index,
                                          std::list<std::string> entries, TYPE_LEVEL level,
                                          bool readOnly, bool isBoolean, TYPE_SELECTOR selector) {
    FeatureRowRecord r;
    r.kind = FeatureRowRecord::Enumeration;
    r.parentCategory = category;
    r.rowName = name;
    r.readOnly = readOnly;
    r.intValue = index;
    // The entries are kept because a later modification passes only an index, and the widget needs
    // the whole list again to refresh the row.
    r.entries = entries;
    r.isBoolean = isBoolean;
    r.selectorKind = selector;
    d_->append(level, r, category);
    if (d_->widget)
        d_->widget->addEnumFeature(category, name, index, entries, level, readOnly, false,
                                   isBoolean, selector);
}

void CameraFeatureBrowser::addStringFeature(std::string category, std::string name,
                                            std::string value, TYPE_LEVEL level, bool readOnly,
                                            TYPE_ADDRESS address, TYPE_SELECTOR selector) {
    FeatureRowRecord r;
    r.kind = FeatureRowRecord::Text;
    r.parentCategory = category;
    r.rowName = name;
    r.readOnly = readOnly;
    r.valueText = value;
    r.addressKind = address;
    r.selectorKind = selector;
    d_->append(level, r, category);
    if (d_->widget)
        d_->widget->addStringFeature(category, name, value, level, readOnly, false, address,
                                     selector);
}

void CameraFeatureBrowser::addCommandFeature(std::string category, std::string name,
                                             std::string caption, TYPE_LEVEL level,
                                             TYPE_SELECTOR selector) {
    FeatureRowRecord r;
    r.kind = FeatureRowRecord::Command;
    r.parentCategory = category;
    r.rowName = name;
    r.caption = caption;
    r.selectorKind = selector;
    d_->append(level, r, category);
    if (d_->widget)
        d_->widget->addCommandFeature(category, name, caption, level, SELECTOR_NONE);
}

namespace {

// One carrier for all forms of modifyFeature; kind decides which group of members applyChange()
// reads, and the others stay at zero.
struct Change {
    TYPE_VALUE kind;
    std::string text;
    double d = 0, dMin = 0, dMax = 0, dInc = 0;
    std::int64_t i = 0, iMin = 0, iMax = 0;
    std::uint32_t iInc = 0;
    bool readOnly = false;
};

} // namespace

// Writes a change into the record at each level that has the feature and, if the dialog is
// visible, into the matching row. With the dialog not visible only the records change, and the
// next fill brings the new values to the tree.
static void applyChange(CameraFeatureBrowser::Private& d, const std::string& name,
                        const Change& c) {
    const bool visible = d.widget && d.widget->isDialogVisible();
    // Setting a row's value makes its manager emit valueChanged just as a user's edit does. The
    // flag makes the widget's handlers drop those signals, so a value coming from the camera is
    // not sent back as an edit.
    if (d.widget)
        d.widget->loading = true;
    for (int i = 0; i < 3; ++i) {
        auto& list = d.records[i];
        auto it = std::find_if(list.begin(), list.end(), [&](const FeatureRowRecord& r) {
            // Category records are skipped, so a category that shares its name with a feature is
            // never taken for the feature.
            return r.kind >= FeatureRowRecord::Text && r.rowName == name;
        });
        // A missing level is normal: an Expert feature has no record in the Beginner list, and the
        // search goes on with the next level.
        if (it == list.end())
            continue;
        FeatureRowRecord& r = *it;
        const auto level = TYPE_LEVEL(i + 1);
        switch (c.kind) {
        case VALUE_INTEGER:
            r.intValue = c.i;
            r.intMinimum = c.iMin;
            r.intMaximum = c.iMax;
            r.readOnly = c.readOnly;
            r.intIncrement = c.iInc;
            // With modify set to true the widget looks the row up by name and leaves its selector
            // and number base alone. That is why SELECTOR_NONE and the overload without the
            // hexadecimal flag do not alter a row shown in hex.
            if (visible)
                d.widget->addIntFeature(r.parentCategory, name, clampInt(c.i), clampInt(c.iMin),
                                        clampInt(c.iMax), clampInt(c.iInc), level, c.readOnly, true,
                                        SELECTOR_NONE);
            break;
        case VALUE_DOUBLE:
            r.doubleValue = c.d;
            r.doubleMinimum = c.dMin;
            r.doubleMaximum = c.dMax;
            r.readOnly = c.readOnly;
            r.doubleIncrement = c.dInc;
            if (visible)
                d.widget->addDoubleFeature(r.parentCategory, name, c.d, c.dMin, c.dMax, c.dInc,
                                           level, r.sliderKind, c.readOnly, true, SELECTOR_NONE);
            break;
        case VALUE_TEXT:
            r.valueText = c.text;
            r.readOnly = c.readOnly;
            // The shown row follows too: after a refused write it shows the camera's text again.
            if (visible && r.kind == FeatureRowRecord::Text)
                d.widget->addStringFeature(r.parentCategory, name, c.text, level, c.readOnly, true,
                                           r.addressKind, SELECTOR_NONE);
            break;
        case VALUE_ENUMERATION:
            // An enumeration change carries the entry's index as decimal text, so "2" selects the
            // third entry. atoi yields 0 for text that does not start with a number, which means
            // the first entry.
            r.intValue = std::atoi(c.text.c_str());
            r.readOnly = c.readOnly;
            if (visible)
                d.widget->addEnumFeature(r.parentCategory, name, int(r.intValue), r.entries, level,
                                         c.readOnly, true, r.isBoolean, SELECTOR_NONE);
            break;
        default:
            break;
        }
    }
    if (d.widget)
        d.widget->loading = false;
}

void CameraFeatureBrowser::modifyFeature(std::string name, std::string text, TYPE_VALUE kind,
                                         bool readOnly) {
    // Numbers come through the numeric forms; other kinds (-1 for commands) change nothing.
    if (kind != VALUE_TEXT && kind != VALUE_ENUMERATION)
        return;
    Change c{kind, text};
    c.readOnly = readOnly;
    applyChange(*d_, name, c);
}

void CameraFeatureBrowser::modifyFeature(std::string name, double value, double minimum,
                                         double maximum, double increment, bool readOnly) {
    Change c{VALUE_DOUBLE, {}};
    c.d = value;
    c.dMin = minimum;
    c.dMax = maximum;
    c.dInc = increment;
    c.readOnly = readOnly;
    applyChange(*d_, name, c);
}

void CameraFeatureBrowser::modifyFeature(std::string name, std::int64_t value, std::int64_t minimum,
                                         std::int64_t maximum, std::uint32_t increment,
                                         bool readOnly) {
    Change c{VALUE_INTEGER, {}};
    c.i = value;
    c.iMin = minimum;
    c.iMax = maximum;
    c.iInc = increment;
    c.readOnly = readOnly;
    applyChange(*d_, name, c);
}

// Passes straight to the rows and leaves the records as they are. The next fill takes read-only
// states from the map given to the show call.
void CameraFeatureBrowser::modifyFeatureStates(std::map<std::string, bool>& states) {
    if (d_->widget)
        d_->widget->modifyFeatureStates(states);
}

// The text is not recorded; without a widget the call has no effect.
void CameraFeatureBrowser::setToolTipText(std::string name, std::string text) {
    if (d_->widget)
        d_->widget->setToolTipText(name, text);
}

// Read only when a widget is constructed, so an open dialog keeps its level. Invalid levels leave
// the old setting in place.
void CameraFeatureBrowser::setVisibility(TYPE_LEVEL level) {
    if (levelIndex(level) >= 0)
        d_->visibility = level;
}

void CameraFeatureBrowser::setNumberOfSteps(int steps) {
    d_->steps = steps;
}

// An existing widget has the final say and overwrites the stored number, so the value outlives the
// widget and goes into the next one.
int CameraFeatureBrowser::getStepSlider() {
    if (d_->widget)
        d_->steps = d_->widget->getStepSlider();
    return d_->steps;
}

// Empties the records but not the rows of an existing widget. Call it before adding a feature set
// anew, because append() does not look for duplicates and the old rows would be replayed along
// with the new ones.
void CameraFeatureBrowser::clearFeatureItems() {
    for (int i = 0; i < 3; ++i) {
        d_->records[i].clear();
        d_->categories[i].clear();
    }
    d_->parents.clear();
}

// Adds the rows of one level in recorded order. The widget ignores a row whose category is not
// there yet, so this order has to keep parents ahead of children.
void CameraFeatureBrowser::Private::replay(int index, std::map<std::string, bool>& states) {
    const auto level = TYPE_LEVEL(index + 1);
    const std::set<std::string>& shown = categories[index];
    for (const FeatureRowRecord& r : records[index]) {
        switch (r.kind) {
        case FeatureRowRecord::Category:
            if (shown.count(r.categoryName))
                widget->addCategory(r.categoryName, level);
            break;
        case FeatureRowRecord::SubCategory:
            if (shown.count(r.rowName))
                widget->addSubCategory(r.parentCategory, r.rowName, level);
            break;
        case FeatureRowRecord::Text:
            // The read-only flag comes from the states map, not from the record. Indexing a
            // std::map adds missing names as false, so a feature the caller left out becomes
            // editable and appears in the caller's map.
            widget->addStringFeature(r.parentCategory, r.rowName, r.valueText, level,
                                     states[r.rowName], false, r.addressKind, r.selectorKind);
            break;
        case FeatureRowRecord::Double:
            widget->addDoubleFeature(r.parentCategory, r.rowName, r.doubleValue, r.doubleMinimum,
                                     r.doubleMaximum, r.doubleIncrement, level, r.sliderKind,
                                     states[r.rowName], false, r.selectorKind);
            break;
        case FeatureRowRecord::Integer:
            widget->addIntFeature(r.parentCategory, r.rowName, clampInt(r.intValue),
                                  clampInt(r.intMinimum), clampInt(r.intMaximum),
                                  clampInt(r.intIncrement), level, states[r.rowName], false,
                                  r.selectorKind, r.hexadecimal != 0);
            break;
        case FeatureRowRecord::Enumeration:
            widget->addEnumFeature(r.parentCategory, r.rowName, int(r.intValue), r.entries, level,
                                   states[r.rowName], false, r.isBoolean, r.selectorKind);
            break;
        case FeatureRowRecord::Command:
            widget->addCommandFeature(r.parentCategory, r.rowName, r.caption, level,
                                      r.selectorKind);
            break;
        default:
            break;
        }
    }
}

// Builds the tree in a widget that exists already. The receiver needs no use here because the
// widget took it in its constructor.
void CameraFeatureBrowser::Private::fill(IEventFeatureReceiver*,
                                         std::map<std::string, bool>& states, bool created) {
    loading = true;
    widget->loading = true;
    widget->setNumberOfSteps(steps);
    // A category shows at a level when a feature of that level lies in it or below it: walk up
    // from every category that holds a row, through the parents the Guru additions recorded.
    for (auto& set : categories) {
        // Ancestors are gathered aside, so the loop visits just the names that were in the set
        // before.
        std::set<std::string> found;
        for (const std::string& name : set) {
            auto it = parents.find(name);
            int guard = 0;
            // With the parents Gain to Analog, Analog to Root and Root to "", a row in Gain adds
            // Analog and Root and then stops at the empty parent. The guard ends the walk after
            // 1000 steps if the links form a circle, such as A under B and B under A.
            while (it != parents.end() && !it->second.empty() && guard++ < 1000) {
                found.insert(it->second);
                it = parents.find(it->second);
            }
        }
        set.insert(found.begin(), found.end());
    }
    replay(0, states);
    // This only queues the showing. The window appears once control is back in the event loop,
    // when the Expert and Guru rows are in place too.
    widget->showFeatureDialog();
    replay(1, states);
    replay(2, states);
    // Once per widget: a second connection would report each edit twice. A widget that is reused
    // already has its signals connected.
    if (created)
        widget->connectFeatureSignals();
    loading = false;
    widget->loading = false;
}

// Creates the widget on first use or after its deletion. A widget that is still there keeps the
// receiver, position and level it was built with and is filled again; closing its dialog had
// emptied its trees.
void CameraFeatureBrowser::showDialog(IEventFeatureReceiver* receiver, int x, int y,
                                      std::map<std::string, bool>& states) {
    d_->x = x;
    d_->y = y;
    bool created = false;
    if (!d_->widget) {
        d_->widget = new CameraFeatureWidget(receiver, x, y, d_->visibility, d_->parent);
        created = true;
    }
    d_->fill(receiver, states, created);
}

void CameraFeatureBrowser::showStandalone(IEventFeatureReceiver* receiver, int x, int y,
                                          std::map<std::string, bool>& states) {
    // The earlier run goes first, before the new position and run are stored.
    d_->standalone.reset();
    d_->x = x;
    d_->y = y;
    d_->standalone = std::make_unique<vzqt::StandaloneRun>("CameraFeatureBrowser");
    vzqt::StandaloneRun* run = d_->standalone.get();
    // The callbacks hold their own reference, so the state survives even if this facade is
    // destroyed before they run.
    std::shared_ptr<Private> d = d_;
    run->run(
        [d, run, receiver, x, y, &states] {
            d->widget = new CameraFeatureWidget(receiver, x, y, d->visibility, d->parent);
            FeatureDialog* dialog = d->widget->featureDialog();
            // The loop ends with the dialog, also where other windows keep the application on.
            QObject::connect(dialog, &FeatureDialog::dialogIsClosed, [run] { run->quit(); });
            // Both signals are needed. The title bar's close button leads to dialogIsClosed alone,
            // since closeEvent() does not call the base class, while Escape goes through reject()
            // and raises finished.
            QObject::connect(dialog, &QDialog::finished, [run] { run->quit(); });
            d->fill(receiver, states, true);
        },
        [d, run] {
            platform::debug_output("Exit CameraFeatureBrowser application - showStandalone\r\n");
            // Deleting the widget takes the dialog with it, because the widget's destructor
            // deletes the dialog explicitly.
            delete d->widget.data();
            d->widget.clear();
            run->quit();
        });
}

// Brings back a window that was built before, without refilling it; the form with arguments is the
// one that creates and fills.
void CameraFeatureBrowser::showDialog() {
    if (d_->widget)
        d_->widget->showFeatureDialog();
}

void CameraFeatureBrowser::hideDialog() {
    if (!d_->widget)
        return;
    d_->widget->hideFeatureDialog();
}

// Destroys the window instead of hiding it, and the QPointer then reads null, so the next show
// builds a new one. The widget's destructor drops the receiver first, so deleting it here raises
// no OnFeatureDialogClosed.
void CameraFeatureBrowser::closeDialog() {
    if (d_->standalone)
        d_->standalone->quit();
    if (d_->widget)
        delete d_->widget.data();
}

bool CameraFeatureBrowser::isVisible() {
    return d_->widget && d_->widget->isDialogVisible();
}

// True only while fill() runs. applyChange() sets the widget's own flag and leaves this one alone.
bool CameraFeatureBrowser::isLoading() {
    return d_->loading;
}

// Returns the live list, so later additions or a clear change what the caller sees and can
// invalidate its iterators. The static empty vector gives an invalid level something to refer to.
const std::vector<FeatureRowRecord>& CameraFeatureBrowser::records(TYPE_LEVEL level) const {
    static const std::vector<FeatureRowRecord> none;
    const int i = levelIndex(level);
    return i < 0 ? none : d_->records[i];
}

// Null before the first show and after the widget is deleted. The caller must not keep the pointer
// across closeDialog().
CameraFeatureWidget* CameraFeatureBrowser::widget() const {
    return d_->widget.data();
}
