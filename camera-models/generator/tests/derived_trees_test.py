"""The trees of the series that are stated as another model's tree with differences: each tree's
own differences as a table, a few of their lines exactly, and every model's build summary."""

import glob
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import treegen  # noqa: E402

TREES = os.environ.get("VZ_TREE_DIR", os.path.join(HERE, "..", "..", "trees"))
SUMMARIES = os.environ.get("VZ_SUMMARY_DIR")
D = " \u2014 "

KESTOV_REMOVED = {
    "BackupAdcClkPhaseAdj", "DigitalGain", "DigitalGainAux", "DigitalOffset", "DigitalOffsetAux",
    "DigitalOffsetMSP", "DigitalOffsetMSPAux", "EnBGR", "EnFval", "EnOutput", "EnStatusLine",
    "FineGain", "FineGainAux", "FlipImage", "FrameCycles", "FrameRateCFR", "FrameRateMax",
    "FrameTime", "MirrorImage", "N2Subsample", "StatusLineCustomValue", "StatusLineSerial",
    "StatusLineTypecode", "uCAutoInc", "MROI", "Decimation", "Counter", "LUT", "LUT0", "LUT1",
    "Curvix", "CurvixMSP", "Convolver_3x3_0", "Crosshairs", "GenICam", "Trigger.LevelControlled",
    "Trigger.LevelControlledAux", "Trigger.Delay", "Trigger.DelayCycles", "Trigger.CFR",
    "Trigger.CFRAux", "Trigger.ASync", "Trigger.TriggerResolution", "Trigger.EnTrigger",
    "Trigger.SWTrigger", "Trigger.EnBurstTrigger", "Trigger.EnBurstTriggerAux",
    "Trigger.NrOfBurstTrigger", "Trigger.BurstTriggerPeriodTime",
    "Trigger.BurstTriggerPeriodCycles", "Trigger.BurstTriggerDelay",
    "Trigger.BurstTriggerDelayCycles", "Trigger.EnBurstRestart", "Trigger.MasterFreeRunning",
    "Strobe.Delay", "Strobe.DelayCycles", "Strobe.Invert", "Correction.Busy",
    "Correction.BusyUpdate", "RamTest.PSError", "RamTest.PSOverflow",
}
GRADE_WINDOW = {"Window.X", "Window.Y", "Window.W", "Window.H", "Window.Max", "MROI.Enable",
                "Decimation.Y"}
ROI = {"ROI.X0", "ROI.Y0", "ROI.X1", "ROI.Y1"}
NAMES = {"DLLName", "XMLDialog", "XMLResource"}
# The 1088-row sensor's row bounds, and the 8-bit grade's changes.
ROWS_1088 = {"ROI.Y", "ROI.H", "MROI.Y", "MROI.H", "LUT.Y", "LUT.H", "LUT0.Y", "LUT0.H", "LUT1.Y",
             "LUT1.H"}
EIGHT_BIT = {"DataResolution", "Window.W", "ROI.H"}
# The classic grades' names and output modes; the Norrel-C9 sensor offsets and 752 x 582 window.
N7_GRADE_CHANGED = {"DLLName", "XMLDialog", "OutputMode"}
C9_WINDOW = {"Window.OffsetX", "Window.OffsetY"}
C9_CHANGED = {"DLLName", "XMLDialog", "Window.X", "Window.Y", "Window.W", "Window.H"}

# stem: (base, removed, added, changed); removed and added name the top of a removed or added
# group.
DERIVED = {
    "tesk_k5u_g9": ("tesk_k5_g9", set(), set(), {"DLLName"}),
    "tesk_k5ux_g9": ("tesk_k5_g9", set(), set(), {"DLLName"}),
    "tesk_k5_g8": ("tesk_k5_g9", {"BackupAdcClkPhaseAdj", "EnBGR"},
                   {"XMLDialog2", "Window.WInterface", "Window.HInterface",
                    "Window.InterfaceUpdate"},
                   NAMES | GRADE_WINDOW | ROI | {
                       "DataResolution", "ROI.OffsetX", "ROI.OffsetY", "LUT.W", "LUT.H",
                       "LUT0.X", "LUT0.W", "LUT0.H", "LUT1.X", "LUT1.W", "LUT1.H",
                       "Crosshairs.X"}),
    "tesk_k5u_g8": ("tesk_k5_g8", set(), set(), {"DLLName", "XMLDialog"}),
    "tesk_k5ux_g8": ("tesk_k5_g8", set(), set(), {"DLLName", "XMLDialog"}),
    "tesk_k5_g5": ("tesk_k5_g8", set(), set(), NAMES | {"XMLDialog2"}),
    "tesk_k5u_g5": ("tesk_k5_g5", set(), set(), {"DLLName"}),
    "tesk_k5ux_g5": ("tesk_k5_g5", set(), set(), {"DLLName"}),
    "tesk_k5_g3": ("tesk_k5_g5", set(), {"XMLDialog2Aux"}, NAMES | {"XMLDialog2"}),
    "tesk_k5u_g3": ("tesk_k5_g3", {"XMLDialog2Aux"}, set(), {"DLLName", "XMLDialog2"}),
    "tesk_k5ux_g3": ("tesk_k5_g3", {"XMLDialog2Aux"}, set(), {"DLLName", "XMLDialog2"}),
    "tesk_k5q_g9": ("tesk_k5_g9", {"Decimation", "Convolver_3x3_0", "Crosshairs",
                                   "Correction.SetGreyRef", "Correction.ValidationGrey",
                                   "Correction.ValidationGreyAux"},
                    {"Color"},
                    NAMES | {"DigitalGain", "Correction.Mode", "Correction.Calculate", "LUT0.X",
                             "LUT0.W", "LUT1.X", "LUT1.W"}),
    "tesk_k5q_g8": ("tesk_k5q_g9", {"BackupAdcClkPhaseAdj", "EnBGR"},
                    {"Window.WInterface", "Window.HInterface", "Window.InterfaceUpdate"},
                    NAMES | ROI | {"DataResolution", "Window.W", "LUT.W", "LUT.H", "LUT0.W",
                                   "LUT0.H", "LUT1.W", "LUT1.H"}),
    "kestov_k5_g8": ("tesk_k5_g9", KESTOV_REMOVED, set(),
                     NAMES | {"DataResolution", "ExposureTime", "UpdateFrameRate", "Window.X",
                              "Window.Y", "Window.W", "Window.H", "Window.Max", "Trigger.Source",
                              "Trigger.Interleave", "Correction.ValidationBlack",
                              "Correction.ValidationGrey"}),
    "kestov_k5_g5": ("kestov_k5_g8", set(), set(), {"DLLName"}),
    "wixa_k5_g8": ("tesk_k5_g9",
                   {"BackupAdcClkPhaseAdj", "EnBGR", "LUT.EnRegionLUT", "LUT.EnRegionLUTAux",
                    "LUT.X", "LUT.Y", "LUT.W", "LUT.H", "LUT.Max", "LUT.X0", "LUT.X1", "LUT.Y0",
                    "LUT.Y1", "LUT0.X", "LUT0.Y", "LUT0.W", "LUT0.H", "LUT0.Max", "LUT1.X",
                    "LUT1.Y", "LUT1.W", "LUT1.H", "LUT1.Max"},
                   {"EnOddEven", "EnOddEvenAux", "EnAutoOddEvenDelay", "EnAutoOddEvenDelayAux",
                    "OddEvenDelay", "OddEvenDelayCycles", "ExposureTimeEven", "ExposureCyclesOdd",
                    "CurvixEven", "CurvixMSPOdd", "FineGainOdd", "FineGainOddAux",
                    "DigitalOffsetOdd", "DigitalOffsetOddAux", "Voltages.VSkimOIdd",
                    "Voltages.Vlog1Odd", "Voltages.Vlog2Odd", "Skim", "Window.WInterface",
                    "Window.HInterface", "Window.InterfaceUpdate"},
                   NAMES | GRADE_WINDOW | ROI | {
                       "DataResolution", "ROI.OffsetX", "ROI.OffsetY", "Crosshairs.X",
                       "ExposureTime", "Trigger.CFR", "Trigger.Interleave", "Trigger.Source",
                       "Trigger.LevelControlled", "UpdateFrameRate"}),
    "zarn_k5_g8": ("tesk_k5_g9", {"ADC.EnADCPowersave", "ADC.EnDiffbufPowersave",
                                  "BackupAdcClkPhaseAdj", "BackupTriggerPolarity",
                                  "Convolver_3x3_0.Presets", "Correction.Busy",
                                  "Correction.BusyUpdate", "EnBGR", "FrameRateCFR", "FrameRateMax",
                                  "GenICam", "StatusLineCustomValue"},
                   {"EnPixelEncryption", "ExposureCyclesAux", "FrameCyclesAux", "Sequencer",
                    "Skim"},
                   NAMES | {"ExposureCycles", "FrameCycles", "ExposureTime", "FrameTime",
                            "FrameRate", "Trigger", "UpdateFrameRate", "Trigger.CFR",
                            "Trigger.Interleave", "Window.W", "Window.H", "Crosshairs.X",
                            "LUT0.W", "LUT1.W", "LUT0.X", "LUT1.X", "LUT.X0", "LUT.X1", "LUT.Y0",
                            "LUT.Y1", "Update.SensorRegister", "Trigger.NrOfBurstTrigger",
                            # no Min/Max children
                            "ADC.LclkPhaseShiftValue", "ADC.LclkPhaseShiftValueAux",
                            "ADC.TestPattern", "Correction.Command", "Correction.Mode",
                            "DataOutMode", "DataResolution", "DigitalGain", "DigitalGainAux",
                            "LUT.Index", "LUT0.Mode", "LUT1.Mode", "Curvix.Mode",
                            "Curvix.SIRCAMode", "RamDataSampling.ClkPhaseAdj", "SH.Value",
                            "TI.Value", "Trigger.LevelControlled", "Trigger.Source",
                            "Trigger.SourceAux"}),
    "kestov_k5_g3": ("kestov_k5_g8", set(), set(), {"DLLName"}),
    "tesk_w5ux_g8": ("tesk_w5_g8", set(), set(), {"DLLName"}),
    "tesk_n7x_g5": ("tesk_n7x_g8", set(), set(), {"DLLName"}),
    "tesk_p6q_g9": ("tesk_p6q_g8", {"XMLDialog2"}, {"EnBGR"},
                    NAMES | {"DataResolution", "Window.W"}),
    "tesk_p6_g8": ("tesk_p6q_g8", {"Color"}, set(), NAMES | {"XMLDialog2"}),
    "tesk_p6u_g8": ("tesk_p6_g8", set(), set(), {"DLLName"}),
    "tesk_p6_g9": ("tesk_p6q_g9", {"Color"}, set(), NAMES),
    "tesk_p6u_g9": ("tesk_p6_g9", set(), set(), {"DLLName"}),
    "tesk_t9q_g8": ("tesk_p6q_g8",
                    {"BackupVramp1", "BackupVramp2", "MaxDataRateInterface", "TapModeIf", "Taps",
                     "TempCMOSIS", "XMLDialog2", "Voltages.Vramp1", "Voltages.Vramp2",
                     "GenICam.BinningX", "GenICam.BinningY"},
                    {"ResetCounter.Dual", "ResetCounter.ModeRTC", "ResetCounter.SourceRTC",
                     "ResetCounter.OnNextTriggerRTC", "ResetCounter.InvertRTC",
                     "Multislope.Voltage3", "BadPixelCorrection", "Voltages.Vlow1",
                     "Voltages.VrampRes", "Voltages.VrampSig", "TemperatureSensor"},
                    NAMES | {"ADCGain", "AnalogGain", "BackupADCGain", "DigitalOffset", "Dummy",
                             "EnInteSync", "EnOddEvenAux", "FlipImage", "MirrorImage", "ROI.X",
                             "ROI.W", "ROI.Y", "ROI.H", "MROI.Y", "MROI.H",
                             "ResetCounter.OnNextTrigger", "LUT.Y", "LUT.H", "LUT0.Y", "LUT0.H",
                             "LUT1.Y", "LUT1.H", "Multislope.NrSlopesAux", "Multislope.Value1",
                             "Multislope.Value2", "Multislope.Voltage1", "Multislope.Voltage2",
                             "Voltages.BlackLevelOffset", "Voltages.Vlow2", "Voltages.Vlow3",
                             "TemperatureADC.LocalAux", "TemperatureADC.Update", "Crosshairs.X"}),
    "tesk_t9_g8": ("tesk_t9q_g8", {"Color"}, set(), NAMES),
    "tesk_p3q_g8": ("tesk_p6q_g8",
                    {"FileRead1", "FileSave1", "XMLDialog2", "TriggerAcquisition", "ResetCounter",
                     "ColCorrection"}, set(), NAMES | {"AnalogGain"} | ROWS_1088),
    "tesk_p3q_g5": ("tesk_p3q_g8", set(), set(), {"DLLName"}),
    "tesk_p3q_g9": ("tesk_p3q_g8", set(), {"EnBGR"}, NAMES | EIGHT_BIT),
    "tesk_p3_g8": ("tesk_p3q_g8", {"Color"}, set(), NAMES),
    "tesk_p3u_g8": ("tesk_p3_g8", set(), set(), {"DLLName"}),
    "tesk_p3_g9": ("tesk_p3_g8", set(), {"EnBGR"}, NAMES | EIGHT_BIT),
    "tesk_p3u_g9": ("tesk_p3u_g8", set(), {"EnBGR"}, NAMES | EIGHT_BIT),
    "tesk_y5q_g8": ("tesk_p6q_g8", {"XMLDialog2", "TriggerAcquisition"},
                    {"EnLinescanHighSpeedMode", "Counter.MissedFrameCombineUpdate",
                     "Counter.MissedFrameCombineReset", "Counter.MissedFrameCombine",
                     "FrameCombine"},
                    NAMES | {"AnalogGain", "Window.H"} | ROWS_1088),
    "tesk_y5_g8": ("tesk_y5q_g8", {"Color"}, set(), NAMES),
    "norrel_n7x_g8": ("norrel_n7x_g5", set(), set(), {"DLLName"}),
    "norrel_n7x_f2_g8": ("norrel_n7x_g5", {"XMLDialog2", "uCAutoInc"},
                         {"Trigger.TriggerResolution", "PeakDetector", "PDTestImage"},
                         {"DLLName"}),
    "tesk_j7q_g6": ("tesk_g6q_g6", set(), set(), NAMES | {"AnalogGain"}),
    "tesk_g6_g6": ("tesk_g6q_g6", {"Color"},
                   {"FlipImage", "FlipImageAux", "MirrorImage", "MirrorImageAux"},
                   NAMES | {"ROI.X", "ROI.W", "ROI.Y", "ROI.H", "Window.H"}),
    "tesk_g6u_g6": ("tesk_g6_g6", set(), set(), {"DLLName"}),
    "tesk_j7_g6": ("tesk_g6_g6", set(), set(), NAMES | {"AnalogGain"}),
    "norrel_n7x_g3": ("norrel_n7x_g5", {
        "AdcPwDn", "BackupClkPhaseAdj", "BackupVB3", "BlackLevelOffsetCh0", "BlackLevelOffsetCh1",
        "BlackLevelOffsetCh2", "BlackLevelOffsetCh3", "BoardReset", "ChannelOffset",
        "ClearRSCycles", "ClkPhaseAdj", "Curvix.Cycles1", "Curvix.Cycles2", "Curvix.Voltage1",
        "Curvix.Voltage2", "Curvix.Voltage3", "DblReadFirstRow", "Decimation.ColStep",
        "Decimation.RowStep", "Decimation.Y", "DisGlobalReset", "EnResetOverTi", "FpgaAdcRevision",
        "FpgaSensorRevision", "Info.FPGAAdc", "Info.FPGASensor", "InterleaveCycles", "InvDataClk",
        "PreLoadCycles", "QTransCycles", "ReReadAll", "ReadDelayCycles", "ResetCycles",
        "SkimAux.GainTI", "Strobe.DelayCycles", "Strobe.PulseWidthCycles", "Trigger.CFRAux",
        "Trigger.DelayCycles", "Trigger.Interleave", "Trigger.InterleaveAux",
        "Trigger.LevelControlledAux", "Trigger.SourceAux", "Voltages.Vsh_Backup", "uCAutoInc"},
        {"Average.Enable", "CurvixAux", "Decimation.EnableX", "Decimation.EnableY",
         "Decimation.Value", "DecimationAux", "EnGlobalReset", "ExtRefADC", "FpgaRevision",
         "Info.FPGA", "Strobe.DelayAux", "Strobe.PulseWidthAux", "TriggerAux", "USB"},
        NAMES | {"XMLDialog2", "Average.Value", "Correction.Command", "Correction.Mode",
                 "Counter.Image", "Counter.MissedTrigger", "Counter.Time", "Curvix.Enable",
                 "Curvix.Mode", "Curvix.Value1", "Curvix.Value2", "Curvix.Value3", "DataOutMode",
                 "DataResolution", "DigitalGain", "EnLineReset", "LUT.Address", "LUT.Data",
                 "LinePause", "Skim", "Trigger.LevelControlled", "Trigger.Source", "Window.W",
                 "Window.X"}),
    "norrel_c9x_g3": ("norrel_n7x_g3", set(), {"OffsetX", "OffsetY"},
                      {"DLLName", "ExposureTime", "FrameTime", "UpdateFrameRate", "Trigger.Source",
                       "Trigger.CFR", "Window.X", "Window.Y", "Window.W", "Window.H",
                       "Window.Max", "ROI.X1", "ROI.Y1", "MROI.Enable", "MROI.Y", "MROI.H",
                       "Decimation.EnableY", "Decimation.Value"}
                      | {f"MROI.MROI{i}_{c}" for i in range(16) for c in "YH"}),
    "kestov_n7_g5": ("kestov_n7_g8", set(), set(), {"DLLName"}),
    "kestov_n7_g3": ("kestov_n7_g8", {
        "ChannelOffset", "ClearRSCycles", "DataResolution_Aux", "DblReadFirstRow",
        "DisGlobalReset", "EnResetOverTi", "FpgaAdcRevision", "FpgaSensorRevision",
        "Info.FPGAAdc", "Info.FPGASensor", "InterleaveCycles", "InvDataClk", "PreLoadCycles",
        "QTransCycles", "ReadDelayCycles", "ResetCycles", "Strobe.PulseWidthCycles",
        "Trigger.Interleave", "Trigger.InterleaveAux", "Voltages.Vsh_Backup"},
        {"Average.Enable", "BoardReset", "DataResolutionAux", "EnGlobalReset", "ExtRefADC",
         "FpgaRevision", "Info.FPGA", "Strobe.PulseWidthAux", "USB"},
        {"Average.Value", "Correction.Command", "Correction.Mode", "DLLName", "DataOutMode",
         "FactoryReset"}),
    # The classic cameras: the grades' LUT group and output modes, the Norrel-C9 window without
    # line masks.
    "norrel_n7_g2": ("norrel_n7_g8", {"Adc160Calib"}, {"LUT"}, N7_GRADE_CHANGED),
    "norrel_n7_g5": ("norrel_n7_g8", {"Adc160Calib"}, {"LUT"}, N7_GRADE_CHANGED),
    "norrel_c9_g5": ("norrel_n7_g5", {"MROI"}, C9_WINDOW, C9_CHANGED),
    "norrel_c9_g8": ("norrel_n7_g8", {"MROI"}, C9_WINDOW, C9_CHANGED),
    "norrel_c9_g2": ("norrel_n7_g2", {"MROI"}, C9_WINDOW, C9_CHANGED),
}
# Models whose plug-in is still being built, with the handlers their tree names that no list holds
# yet; the count must only go down, to 0 and out of this table.
UNFINISHED = {}
# The trees stated in full.
FULL = {"tesk_k5_g9", "tesk_w5_g8", "tesk_n7x_g8", "tesk_p6q_g8", "norrel_n7x_g5", "tesk_z4_g4",
        "norrel_c8x_g1", "tesk_g6_h3_g11", "kestov_n7_g8", "tesk_g6q_g6", "norrel_n7_g8",
        "norrel_b3", "norrel_n7x_r6_g3", "brenn_g6_g10",
        "quorv_b3u_s8_g7"}


def lines_of(stem):
    model = treegen.read_model(os.path.join(TREES, stem + ".tree"))
    treegen.check(model)
    return model, {p.path(): treegen.format_line(p, 0) for p in treegen.walk(model.root.children)}


def tops(paths):
    return {p for p in paths if not any(p.startswith(q + ".") for q in paths)}


class DerivedTrees(unittest.TestCase):
    def test_each_trees_own_differences(self):
        stems = {os.path.basename(p)[:-5] for p in glob.glob(os.path.join(TREES, "*.tree"))}
        self.assertEqual(stems, set(DERIVED) | FULL)
        for stem, (base, removed, added, changed) in DERIVED.items():
            with self.subTest(stem=stem):
                model, own = lines_of(stem)
                self.assertEqual(os.path.basename(model.base_path), base + ".tree")
                _, theirs = lines_of(base)
                self.assertEqual(tops({p for p in theirs if p not in own}), removed)
                self.assertEqual(tops({p for p in own if p not in theirs}), added)
                self.assertEqual({p for p in own if p in theirs and own[p] != theirs[p]},
                                 changed)

    def test_lines_the_grades_state(self):
        cases = [
            ("norrel_c9_g5", "Window.W", "`W` — Int — handlers `get_windowW`/`set_windowW` — "
             "8..752 — re-read: FrameTime, FrameRate"),
            ("norrel_n7_g5", "OutputMode", "`OutputMode` — Mode — register 0x6 bits 2-3, 1 byte — "
             "{8 Bit=0, Gain2X=1, LUT=2, LSFR=3}"),
            ("tesk_k5_g8", "Window.W", "`W` — Int — handlers `get_windowW`/`set_windowW` — "
             "`get_windowW_Min`..1312 — re-read: FrameRate, FrameTime, "
             "Trigger.BurstTriggerPeriodTime, Window.X, FrameRateMax, FrameRateCFR, "
             "Window.WInterface"),
            ("tesk_k5_g8", "ROI.X0", "`X0` — Int — register 0x13, 2 bytes — 0..1407"),
            ("tesk_k5q_g8", "ROI.OffsetX", "`OffsetX` — Int — register 0x1B bits 0-10, 2 bytes"),
            ("kestov_k5_g8", "ROI.X0", "`X0` — Int — register 0x13 bits 0-10, 2 bytes — 0..1407"),
            ("tesk_k5_g3", "XMLDialog2", "`XMLDialog2` — String — hidden, read-only — handler "
             "`get_xmlDialog`"),
            ("tesk_k5ux_g8", "XMLDialog", '`XMLDialog` — String — hidden, read-only — '
             '= "D_tesk_k5u_g8"'),
            ("kestov_k5_g3", "XMLDialog", '`XMLDialog` — String — hidden, read-only — '
             '= "D_kestov_k5_g8"'),
            ("tesk_k5q_g9", "Color.FineGainRed", "`FineGainRed` — Float — handlers "
             "`get_colorFinegainRed`/`set_colorFinegainRed` — 1..3.99999"),
            ("kestov_k5_g8", "Correction.ValidationBlack", "`ValidationBlack` — Command — "
             "write-only — handler `set_correctionValBlack` (set) — re-read: "
             "Correction.SetBlackRef, Correction.SaveToFlash"),
            # The J7 sensors' gain has no 1x: its item keeps a name of two spaces. The G6Q's
            # range passes its last item.
            ("tesk_j7q_g6", "AnalogGain", "`AnalogGain` — Mode — handlers "
             "`get_analogGain`/`set_analogGain` — 0..7 — {  =0, 1_5x=1, 2x=2, 3x=3, 4x=4, 6x=5, "
             "8x=6}"),
            ("tesk_g6q_g6", "AnalogGain", "`AnalogGain` — Mode — register 0x122 bits 8-10, "
             "2 bytes — 0..7 — {1x=0, 1_5x=1, 2x=2, 3x=3, 4x=4, 6x=5, 8x=6}"),
            ("tesk_g6u_g6", "XMLResource", '`XMLResource` — String — hidden, read-only — '
             '= "tesk_g6_g6_wdr.xrc"'),
        ]
        for stem, path, line in cases:
            with self.subTest(stem=stem, path=path):
                self.assertEqual(lines_of(stem)[1][path], "- " + line)

    @unittest.skipUnless(SUMMARIES, "VZ_SUMMARY_DIR names the build's summaries")
    def test_every_model_binds_every_handler(self):
        files = sorted(glob.glob(os.path.join(SUMMARIES, "*.summary")))
        trees = glob.glob(os.path.join(TREES, "*.tree"))
        self.assertEqual({os.path.basename(p)[:-len(".summary")] for p in files},
                         {os.path.basename(p)[:-len(".tree")] for p in trees})
        for path in files:
            with self.subTest(path=os.path.basename(path)):
                with open(path, encoding="utf-8") as f:
                    fields = dict(line.split(" ", 1) for line in f.read().splitlines())
                self.assertEqual(fields["model"], os.path.basename(path)[:-len(".summary")])
                self.assertEqual(fields["left-out"], str(UNFINISHED.get(fields["model"], 0)))
                _, own = lines_of(fields["model"])
                self.assertEqual(int(fields["properties"]), len(own))


if __name__ == "__main__":
    unittest.main()
