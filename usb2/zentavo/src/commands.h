/*
 * Holds constant tables from which a window can build its menus and toolbars and switch its
 * commands and sequence buttons on and off. A row of kCommands ties a slot name to a command
 * number, a menu entry and a toolbar action, and the toolbar orders pick actions by their text.
 * The event tables give one row of states per event, and the meaning of a state lies in its
 * column. A command, a text or a column therefore has to be changed in all the tables that refer
 * to it.
 */
#pragma once
// The main window's commands, and which commands each event switches on and off, as data.
#include <array>
#include <cstdint>

enum class Menu { Datei, Aufnahme, Einstellungen, Hilfe, None };
enum class Bar { Grab, Hardware, None };

// A text that does not apply is an empty literal rather than null, so it can be turned into a
// string without a null test. Number 0 marks a command that the event tables cannot address, such
// as close.
struct CommandRow {
    const char* id; // the slot it runs
    int number;     // for setCommandEnabled; 0: none
    Menu menu;
    const char* menu_text;   // "" when not in a menu
    const char* accelerator; // "" when none
    const char* action_text; // "" when no action
    const char* action_menu_text;
    Bar bar;
    bool separator_before; // in its menu
    bool checkable;
};

// Six of the 14 rows have number 0; the other eight carry exactly the numbers in kCommandNumbers.
// A row with Menu::None, such as savePic, exists as a toolbar action alone, and openInfoHalv is
// the opposite case, with a menu entry and Bar::None.
inline constexpr std::array<CommandRow, 14> kCommands = {{
    {"ConfigLoadAs", 6, Menu::Datei, "Konfiguration &laden", "Ctrl+L", "&Konfiguration laden",
     "Konfiguration laden", Bar::Grab, false, false},
    {"ConfigSaveAs", 7, Menu::Datei, "Konfiguration &Speichern unter ...", "Ctrl+S",
     "Konfiguration Speichern unter ...", "Konfiguration Speichern unter ...", Bar::Grab, false,
     false},
    {"close", 0, Menu::Datei, "&Beenden", "Alt+F4", "Beenden", "Beenden", Bar::Grab, true, false},
    {"DisplayGrab", 10, Menu::Aufnahme, "&Grab", "Ctrl+G", "Grab", "Grab", Bar::Grab, false, false},
    {"DisplaySnapshot", 11, Menu::Aufnahme, "S&napshot", "Ctrl+N", "Snapshot", "Snapshot",
     Bar::Grab, false, false},
    {"DisplayStop", 12, Menu::Aufnahme, "Grab s&top", "Ctrl+T", "Grab stoppen", "Grab stoppen",
     Bar::Grab, false, false},
    {"setSequenceToolbar", 14, Menu::Aufnahme, "Bildsequenz", "Ctrl+Q", "Bildsequenz",
     "&Bildsequenz", Bar::Grab, true, true},
    {"KameraAuswahl", 15, Menu::Einstellungen, "&Kamera Auswahl", "Ctrl+K", "Kamera Auswahl",
     "&Kamera Auswahl", Bar::Hardware, false, false},
    {"AppletSetup", 16, Menu::Einstellungen, "Framegrabber &Einstellung", "Ctrl+E",
     "Framegrabber Einstellungen", "Framegrabber Einstellungen", Bar::Hardware, false, false},
    {"Grundeinstellung", 0, Menu::Einstellungen, "&Optionen...", "Ctrl+O", "Optionen...",
     "&Optionen...", Bar::Hardware, true, false},
    {"openInfoHalv", 0, Menu::Hilfe, "Inf&o", "Ctrl+I", "", "", Bar::None, true, false},
    {"savePic", 0, Menu::None, "", "", "Bild speichern", "Bild speichern", Bar::Grab, false, false},
    {"setHistogramm", 0, Menu::None, "", "", "Histogramm", "Histogramm", Bar::Grab, false, false},
    {"setDummyWorkspace", 0, Menu::None, "", "", "maximiert Arbeitsplatz", "maximiert Arbeitsplatz",
     Bar::Grab, false, false},
}};

// Toolbar orders: action texts, "|" a separator.
inline constexpr std::array<const char*, 14> kGrabBarOrder = {"Beenden",
                                                              "maximiert Arbeitsplatz",
                                                              "|",
                                                              "&Konfiguration laden",
                                                              "Konfiguration Speichern unter ...",
                                                              "|",
                                                              "Bild speichern",
                                                              "|",
                                                              "Grab",
                                                              "Snapshot",
                                                              "Grab stoppen",
                                                              "Histogramm",
                                                              "|",
                                                              "Bildsequenz"};
// The names equal an action_text of kCommands to the character, ampersand included: the grab bar
// has "&Konfiguration laden" because that row's action_text is written so. A text changed in one
// place has to be changed in the other.
inline constexpr std::array<const char*, 6> kHardwareBarOrder = {
    "Kamera Auswahl", "|", "Framegrabber Einstellungen", "|", "Optionen...", "|"};

// The position in this list is the column in kCommandEvents, not the number itself: command 14 is
// column 5, since the numbers have gaps. A new number needs a new column in each event row.
inline constexpr std::array<int, 8> kCommandNumbers = {6, 7, 10, 11, 12, 14, 15, 16};
// Leaves 6 and 15 on, so of the numbered commands only loading a configuration and choosing a
// camera are possible at the start.
inline constexpr std::array<int, 6> kDisabledAtStart = {7, 10, 11, 12, 14, 16};

// 1 on, 0 off, -1 unchanged, 2 "on when the other port does not grab", 3 "on when the active
// port does not grab"; columns as kCommandNumbers.
enum class CommandEvent {
    GrabStarted,
    SnapshotTaken,
    GrabStopped,
    NextPortSequenceMode,
    NextPortMode1OtherGrabs,
    NextPortMode1OtherIdle,
    NextPortOtherModeWasGrabbing,
    DisplayClosed,
    DisplayClosedNoneOpen,
    LibraryBound,
    HardwareInfo,
    HardwareInfoCloseConfigured,
    HardwareInfoCloseNone,
};
struct CommandEventRow {
    CommandEvent event;
    std::array<int8_t, 8> state;
};
// Example: GrabStopped switches 10 and 11 on and 12 off, leaves 6, 7, 14 and 16 as they are, and
// its 2 in the column of 15 allows the camera selection only while the other port is idle. The
// rows stand in the order of CommandEvent.
inline constexpr std::array<CommandEventRow, 13> kCommandEvents = {{
    {CommandEvent::GrabStarted, {-1, -1, 0, 0, 1, -1, 0, -1}},
    {CommandEvent::SnapshotTaken, {-1, -1, 1, -1, 0, -1, 1, -1}},
    {CommandEvent::GrabStopped, {-1, -1, 1, 1, 0, -1, 2, -1}},
    {CommandEvent::NextPortSequenceMode, {-1, -1, 1, 1, 0, -1, -1, -1}},
    {CommandEvent::NextPortMode1OtherGrabs, {-1, -1, 1, 1, 1, -1, 0, -1}},
    {CommandEvent::NextPortMode1OtherIdle, {-1, -1, 1, 1, 0, 3, -1, -1}},
    {CommandEvent::NextPortOtherModeWasGrabbing, {-1, -1, 1, 1, 0, -1, 1, -1}},
    {CommandEvent::DisplayClosed, {-1, -1, 1, 1, 0, -1, 1, -1}},
    {CommandEvent::DisplayClosedNoneOpen, {-1, -1, 1, 1, 0, -1, -1, -1}},
    {CommandEvent::LibraryBound, {-1, 1, 1, 1, 0, 1, 1, 1}},
    {CommandEvent::HardwareInfo, {0, 0, 0, 0, 0, 0, 0, 0}},
    {CommandEvent::HardwareInfoCloseConfigured, {1, 1, 1, 1, 0, 1, 1, 1}},
    {CommandEvent::HardwareInfoCloseNone, {1, 0, 0, 0, 0, 1, 1, 1}},
}};

// The sequence toolbar's buttons and the states its events set.
enum SeqButton { Play, Pause, Stop, Record, Loop, Steps, Save, Load, AviToggle, LengthSpin };
enum class SeqEvent {
    ToolbarOpened,
    RecordingStarted,
    SequenceReady,
    RecordingAborted,
    SequenceStoppedByStop,
    AviStoppedByStop,
    Playing,
    Looping,
    Paused,
    PlaybackEnded,
    LoadStarted,
    LoadAborted,
    SavingFinished,
    AviOn,
    AviOff,
};
// The main columns are commands 10, 11, 12 and 15; they leave out 14, so the positions of
// kCommandNumbers do not fit them beyond the third.
struct SeqEventRow {
    SeqEvent event;
    std::array<int8_t, 10> buttons; // by SeqButton; -1 unchanged
    std::array<int8_t, 4> main;     // Grab, Snapshot, Grab stop, camera selection
};
// Example: Playing switches Play, Record and Steps off, Pause, Stop, Loop, Save, Load and
// LengthSpin on, leaves AviToggle alone and blocks all four main commands. AviOn and AviOff touch
// nothing but Save and Load.
inline constexpr std::array<SeqEventRow, 15> kSequenceEvents = {{
    {SeqEvent::ToolbarOpened, {0, 0, 0, 1, 0, 0, 0, 1, 1, 1}, {1, 1, -1, -1}},
    {SeqEvent::RecordingStarted, {0, 0, 1, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}},
    {SeqEvent::SequenceReady, {1, 0, 0, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 0, 1}},
    {SeqEvent::RecordingAborted, {0, 0, 0, -1, 0, 0, 0, 1, 1, 1}, {1, 1, 0, 1}},
    {SeqEvent::SequenceStoppedByStop, {0, 0, 0, 1, 0, 0, 0, 1, 1, 1}, {1, 1, 0, 1}},
    {SeqEvent::AviStoppedByStop, {0, 0, 0, -1, 0, 0, 0, 1, 1, -1}, {1, 1, 0, 1}},
    {SeqEvent::Playing, {0, 1, 1, 0, 1, 0, 1, 1, -1, 1}, {0, 0, 0, 0}},
    {SeqEvent::Looping, {1, 1, 1, 0, 0, 0, 1, 1, -1, -1}, {0, 0, 0, 0}},
    {SeqEvent::Paused, {1, 0, 1, 0, 1, 1, 1, 1, -1, 1}, {1, 1, 0, 1}},
    {SeqEvent::PlaybackEnded, {1, 0, 0, 1, 1, 1, 1, 1, -1, -1}, {1, 1, 0, 1}},
    {SeqEvent::LoadStarted, {0, 0, 1, 0, 0, 0, 0, -1, 0, 0}, {0, 0, 0, 0}},
    {SeqEvent::LoadAborted, {0, 0, 0, 1, 0, 0, 0, -1, 1, 1}, {1, 1, 0, 1}},
    {SeqEvent::SavingFinished, {1, 1, 1, 1, 1, 1, -1, -1, -1, -1}, {1, 1, 0, 1}},
    {SeqEvent::AviOn, {-1, -1, -1, -1, -1, -1, 0, 0, -1, -1}, {-1, -1, -1, -1}},
    {SeqEvent::AviOff, {-1, -1, -1, -1, -1, -1, 1, 1, -1, -1}, {-1, -1, -1, -1}},
}};

// The sequence toolbar's actions, in toolbar order.
enum SeqAction {
    // These values cannot index SeqButton columns: four step actions face the single Steps entry
    // there, LengthSpin has no action, and Load comes before Save here but after it in SeqButton.
    APlay,
    APause,
    AStop,
    ARecord,
    ALoop,
    AFirst,
    ABack,
    ANext,
    ALast,
    ALoad,
    ASave,
    AAvi
};
// Indexed by SeqAction, so the order must follow that enum: ALoad is 9 and finds "Sequenz von
// Datei laden".
inline constexpr const char* kSeqTexts[12] = {
    "Sequenz abspielen",       "Sequenz pause",       "Sequenz stoppen",
    "Sequenz aufnehmen",       "Sequenz wiederholen", "zum ersten Bild",
    "ein Bild zurück",         "ein Bild vor",        "letztes Bild",
    "Sequenz von Datei laden", "Sequenz abspeichern", "Sequenz als AVI abspeichern"};
