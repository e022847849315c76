#!/usr/bin/env python3
"""Writes Zentavo_en.ts: every text of the viewer with its English. The German source texts
are taken from an lupdate extraction (argument 1) plus the texts the program builds from its
tables; the English comes from the table below."""
import sys
import xml.etree.ElementTree as ET

EN = {
    " Bild # ": " Picture # ",
    " Bild # 0 Display Port A": " Picture # 0 Display Port A",
    " Bild # 0 Display Port B": " Picture # 0 Display Port B",
    " Bufferoverflows auf !\n": " buffer overflows !\n",
    " Display Port A": " Display Port A",
    " Display Port B": " Display Port B",
    " geschlossen": " closed",
    " geöffnet": " open",
    " aktiv": " active",
    "&?": "&?",
    "&Aufnahme": "&Acquisition",
    "&Datei": "&File",
    "&Einstellungen": "&Settings",
    "&Erstellen": "&Create",
    "&Ignorieren": "&Ignore",
    "&OK": "&OK",
    "AVI": "AVI",
    "AVI Aufnahme wurde abgebrochen,\nda die Maximalgrösse 2 GByte erreicht wurde !\nBei aufgetretenen Bufferoverflows kann die tatsächlich geschrieben Datenmenge weit unterhalb der 2GByte liegen.":
        "The AVI recording was stopped,\nsince the maximum size of 2 GByte was reached !\nAfter buffer overflows the amount of data actually written may be far below 2 GByte.",
    "AVI wird geschrieben": "Writing AVI",
    "AVI-Datei :": "AVI file :",
    "AVI-Datei speichern unter ...": "Save AVI file as ...",
    "AVI-Dateiname automatisch generieren.": "Generate the AVI file name automatically.",
    "AVI-Dateiname mit Datumsangabe": "AVI file name with date",
    "AVI-Dateiname mit Zeitangabe": "AVI file name with time",
    "Abbrechen": "Cancel",
    "Abrechen": "Cancel",
    "Abs.Pos.(": "Abs.Pos.(",
    "Aktion abgebrochen, da timeout": "Action aborted: time-out",
    "Analysiere Sequenz ": "Analysing sequence ",
    "Anzahl Framebuffer :": "Number of frame buffers :",
    "Aufnahme": "Recording",
    "Aufnahmestart mittels Schwellwert": "Start recording by threshold",
    "Auswahl der Konfiguration": "Choice of configuration",
    "Beim Schreiben der AVI-Datei traten ": "Writing the AVI file met ",
    "Bilddateien :": "Picture files :",
    "Bildsequenz :": "Picture sequence :",
    "Bildsequenzkontroll": "Sequence control",
    "Bitte erhöhen sie die Anzahl der Framebuffer": "Please raise the number of frame buffers",
    "Bitte warten ...": "Please wait ...",
    "Blau": "Blue",
    "Breite": "Width",
    "Bufferfüllstand Port ": "Buffer fill level port ",
    "Das Hardware-Applet konnte nicht geladen werden !": "The hardware applet could not be loaded !",
    "Das angegebene Verzeichnis der Kamera-Dll's existiert nicht !": "The folder given for the camera libraries does not exist !",
    "Das angegebene Verzeichnis für AVI-Dateien existiert nicht !": "The folder given for AVI files does not exist !",
    "Das angegebene Verzeichnis für Bilddateien existiert nicht !": "The folder given for picture files does not exist !",
    "Das angegebene Verzeichnis für Bildsequenzen existiert nicht !": "The folder given for picture sequences does not exist !",
    "Das angegebene Verzeichnis für Konfigurationsdateien existiert nicht !": "The folder given for configuration files does not exist !",
    "Datei konnte nicht geöffnet werden !": "The file could not be opened !",
    "Datei nicht geladen": "File not loaded",
    "Datum einblenden": "Show date",
    "Der Framegrabber konnte nicht initalisiert werden!": "The frame grabber could not be initialised!",
    "Der maximale Pixel-Unterschied '%1' des ROI, lag unter dem Schwellwert '%2'.\nEs wurde kein AVI-Stream erzeugt.":
        "The largest pixel difference '%1' in the ROI was below the threshold '%2'.\nNo AVI stream was created.",
    "Deutsch": "German",
    "Die Farbtiefe der Sequenz entspricht nicht der der Kammera! \n Bitte wählen sie eine entsprechende Kamera":
        "The colour depth of the sequence does not match the camera's! \n Please choose a matching camera",
    "Die gewählte Konfigurationsdatei passt nicht zur ersten,\nda ihr eine andere Kamera-DLL zugrunde liegt.":
        "The chosen configuration file does not match the first one,\nsince it belongs to another camera library.",
    "Die größe des Framebuffer reicht nicht für die Länge der Sequenz aus! \nBitte vergrößern Sie den Framebuffer oder kürzen Sie die Sequenz.":
        "The frame buffer is too small for the length of the sequence! \nPlease enlarge the frame buffer or shorten the sequence.",
    "Dieses Programm ist urheberrechtlich geschützt. Unerlaubte Vervielfältigung oder Verbreitung wird straf- und zivilrechtlich verfolgt.":
        "This program is protected by copyright. Unauthorised copying or distribution will be prosecuted.",
    "Display Port ": "Display port ",
    "Display Port A geschlossen": "Display port A closed",
    "Display Port B geschlossen": "Display port B closed",
    "Display konnte nicht geschlossen werden,\nbitte beenden Sie die Aufnahme !!": "The display could not be closed,\nplease stop the acquisition !!",
    "Drehen": "Rotate",
    "Durch Klick werden nur Farbkameras selektiert": "Click to select colour cameras only",
    "Durch Klick werden nur Schwarz-Weisskammeras selektiert": "Click to select black-and-white cameras only",
    "Englisch": "English",
    "Erste Konfigurationsdatei": "First configuration file",
    "Erstellte Konfigurationsdatei": "New configuration file",
    "Es ist keine Kameraclock an Port A aktiv !": "There is no camera clock on port A !",
    "Es ist keine Kameraclock an Port B aktiv !": "There is no camera clock on port B !",
    "Es konnte kein Speicher allokiert werden! \nBitte verkleinern Sie die Anzahl der Framebuffer oder erhöhen den freien Arbeitsspeicher.":
        "No memory could be allocated! \nPlease lower the number of frame buffers or free some memory.",
    "Es werden zur Zeit nur Schwarz-Weiss Kameras und 8 Bit Ausgabe unterstützt !!": "Only black-and-white cameras with 8-bit output are supported at present !!",
    "Es werden zur Zeit nur Schwarz-Weiss Kameras unterstützt !!": "Only black-and-white cameras are supported at present !!",
    "Es wird zur Zeit keine 16 Bit Ausgabe unterstützt !!": "16-bit output is not supported at present !!",
    "Es wurde keine Trellane gefunden !": "No board was found !",
    "Es wurden keine Kamera DLL's gefunden !": "No camera libraries were found !",
    "Farbe": "Colour",
    "Fehlerhafte Sequenz": "Faulty sequence",
    "Fläche einblenden": "Show area",
    "Format AVI-Dateiname": "AVI file name format",
    "Für diesen Kamerahersteller oder Typ \nwurde keine DLL gefunden": "No library was found for this camera maker or type",
    "Für eine optimale AVI-Aufnahme sollte mindestens 16 Framebuffer allokiert sein.": "For a good AVI recording at least 16 frame buffers should be allocated.",
    "Grabberkontrolle": "Grabber control",
    "Graustufen": "Grey levels",
    "Grundkonfiguration": "Basic configuration",
    "Grün": "Green",
    "Hardwarekontrolle": "Hardware control",
    "Hersteller :": "Maker :",
    "Höhe": "Height",
    "In Ihrem System befinden sich mehrere tLane's !\n\nBitte wählen Sie eine aus.": "There are several boards in your system !\n\nPlease choose one.",
    "In der Konfigurationsdatei fehlt der Kamerahersteller und der Kameratyp!": "The configuration file names no camera maker and type!",
    "Info zu Halvemark Zentavo": "About Halvemark Zentavo",
    "KAMERASEKTION": "CAMERA SECTION",
    "Kamera Typ :": "Camera type :",
    "Kamera-DLL :": "Camera library :",
    "Kameraselektion": "Camera selection",
    "Keine Daten den Konfiguration kopf": "No data for the configuration head",
    "Keine Daten für ein kameraport vorhanden": "No data for a camera port",
    "Konfiguration": "Configuration",
    "Konfigurationsdatei": "Configuration file",
    "Konfigurationsdatei Ports vertauschen": "Swap the ports of a configuration file",
    "Konfigurationsdateien :": "Configuration files :",
    "Konfigurationsdateien Ports mischen": "Merge the ports of configuration files",
    "Kurve einblenden": "Show curve",
    "Lade Sequenz": "Loading sequence",
    "Links": "Left",
    "Länge der Sequenz": "Length of sequence",
    "OK": "OK",
    "Oben": "Top",
    "Optionen": "Options",
    "PORT A": "PORT A",
    "PORT B": "PORT B",
    "Port A": "Port A",
    "Port B": "Port B",
    "Rot": "Red",
    "S/W": "B/W",
    "Schwellwert": "Threshold",
    "Sequenz konnte nicht geladen werden": "The sequence could not be loaded",
    "Sequenz laden...": "Load sequence...",
    "Sequenz speichern": "Save sequence",
    "Speichern": "Save",
    "Speichern unter ...": "Save as ...",
    "Sprachversion": "Language",
    "Timeout :": "Time-out :",
    "Verzeichnis der AVI-Datei wählen ...": "Choose the folder of AVI files ...",
    "Verzeichnis der Bilddateien wählen ...": "Choose the folder of picture files ...",
    "Verzeichnis der Bildsequenz wählen ...": "Choose the folder of picture sequences ...",
    "Verzeichnis der Kamera-DLLs wählen ...": "Choose the folder of camera libraries ...",
    "Verzeichnis der Konfigurationsdateien wählen ...": "Choose the folder of configuration files ...",
    "Verzeichnisse": "Folders",
    "Verzögerung": "Delay",
    "WARNUNG": "WARNING",
    "Während der Sequenzaufnahme können die Grundeinstellungen nicht geändert werden!!": "The settings cannot be changed while a sequence is recorded!!",
    "Zeit einblenden": "Show time",
    "Zentavo": "Zentavo",
    "Zentavo konnte nicht beendet werden,\nda noch die Sequenzaufnahme aktiv ist !!": "Zentavo could not be closed,\nsince a sequence is still being recorded !!",
    "Zentavo konnte nicht beendet werden,\nda noch die Aufnahme aktiv ist !!\nBitte beenden Sie die Aufnahme.": "Zentavo could not be closed,\nsince the acquisition is still running !!\nPlease stop the acquisition.",
    "Zoom ": "Zoom ",
    "Zweite Konfigurationsdatei": "Second configuration file",
    "nicht gelungen": "failed",
    "prefix": "prefix",
    "vertauschen": "swap",
    "Öffnen": "Open",
    "Öffnen erste Konfigurationsdatei": "Open first configuration file",
    "Öffnen zweite Konfigurationsdatei": "Open second configuration file",
    "Überlauf Port ": "Overflow port ",
    "\nGeladene Kamera-DLL\n": "\nLoaded camera library\n",
    "Halvemark Zentavo 2.4.2 \nBuildversion # ": "Halvemark Zentavo 2.4.2 \nBuild # ",
    # Menu items and actions.
    "Konfiguration &laden": "&Load configuration",
    "Konfiguration &Speichern unter ...": "&Save configuration as ...",
    "&Beenden": "&Quit",
    "&Grab": "&Grab",
    "S&napshot": "S&napshot",
    "Grab s&top": "Grab s&top",
    "Bildsequenz": "Picture sequence",
    "&Kamera Auswahl": "&Camera selection",
    "Framegrabber &Einstellung": "Frame grabber s&etup",
    "&Optionen...": "&Options...",
    "Inf&o": "Inf&o",
    "&Konfiguration laden": "&Load configuration",
    "Konfiguration laden": "Load configuration",
    "Konfiguration Speichern unter ...": "Save configuration as ...",
    "Beenden": "Quit",
    "Grab": "Grab",
    "Snapshot": "Snapshot",
    "Grab stoppen": "Stop grabbing",
    "&Bildsequenz": "&Picture sequence",
    "Kamera Auswahl": "Camera selection",
    "Framegrabber Einstellungen": "Frame grabber setup",
    "Optionen...": "Options...",
    "Bild speichern": "Save picture",
    "Histogramm": "Histogram",
    "maximiert Arbeitsplatz": "Maximised workspace",
    # Sequence toolbar.
    "Sequenz abspielen": "Play sequence",
    "Sequenz pause": "Pause sequence",
    "Sequenz stoppen": "Stop sequence",
    "Sequenz aufnehmen": "Record sequence",
    "Sequenz wiederholen": "Loop sequence",
    "zum ersten Bild": "First picture",
    "ein Bild zurück": "Previous picture",
    "ein Bild vor": "Next picture",
    "letztes Bild": "Last picture",
    "Sequenz von Datei laden": "Load sequence from files",
    "Sequenz abspeichern": "Save sequence",
    "Sequenz als AVI abspeichern": "Save sequence as AVI",
    # Texts built by the program.
    "AVI-Dateiname = ": "AVI file name = ",
    "_Tag_Monat_Jahr__Stunde_Minute_Sekunde": "_day_month_year__hour_minute_second",
    "_Tag_Monat_Jahr": "_day_month_year",
    "_Stunde_Minute_Sekunde": "_hour_minute_second",
    "Bilder/sec  ": "Pictures/sec  ",
    "Histogramm Port A": "Histogram port A",
    "Histogramm Port B": "Histogram port B",
    "Histogramm Port A Bild # ": "Histogram port A picture # ",
    "Histogramm Port B Bild # ": "Histogram port B picture # ",
    "kein gefunden": "none found",
    "Exsync an Port ": "Exsync on port ",
    # Language, failures and stops the user is told about.
    "Die neue Sprache gilt ab dem nächsten Start von Zentavo.":
        "The new language takes effect when Zentavo is started next.",
    "Die Einstellungsdatei ist beschädigt und wird nicht verwendet:\n":
        "The settings file is damaged and is not used:\n",
    "\nZentavo startet mit den Grundeinstellungen. Die Datei wird erst überschrieben, wenn Sie die Optionen speichern.":
        "\nZentavo starts with its defaults. The file is not written over until you save the options.",
    "Die Bildgröße hat sich geändert: die Aufnahme an Port %1 wurde angehalten.\nMit Grab geht sie in der neuen Größe weiter.":
        "The picture size has changed: grabbing on port %1 was stopped.\nPress Grab to go on grabbing in the new size.",
    "Die Konfiguration konnte nicht gespeichert werden:\n": "The configuration could not be saved:\n",
    "Ohne eingesteckte Karte startet zentavo mit VZ_USB2_SIMULATED=1 auf einer simulierten Karte (1 bis 16 Karten).":
        "Without a board plugged in, VZ_USB2_SIMULATED=1 starts zentavo on a simulated board (1 to 16 boards).",
    "VZ_USB2_SIMULATED=%1 verlangt simulierte Karten, sie konnten aber nicht geladen werden. VZ_DEBUG_LOG=1 nennt den Grund.":
        "VZ_USB2_SIMULATED=%1 asks for simulated boards, but they could not be loaded. VZ_DEBUG_LOG=1 tells why.",
    "Die Datei konnte nicht gespeichert werden:\n": "The file could not be saved:\n",
    "Die Einstellungsdatei kann in diesem Ordner nicht geschrieben werden:\n":
        "The settings file cannot be written in this folder:\n",
    "\nDie Einstellungen werden beim Beenden nicht gespeichert.":
        "\nThe settings are not saved when Zentavo closes.",
    "Die AVI-Datei konnte nicht geschrieben werden:\n": "The AVI file could not be written:\n",
    "Die Aufnahme endete vor ihrem ersten Bild: es wurde keine AVI-Datei geschrieben.":
        "The recording ended before its first picture: no AVI file was written.",
    "Die vorhandene Datei %1 bleibt unverändert.": "The existing file %1 is left as it was.",
    "Die Bildsequenz konnte nicht gespeichert werden:\n": "The picture sequence could not be saved:\n",
}

# Texts the program looks up from its tables, by context.
TABLE_TEXTS = {
    "MyWindow": ["Konfiguration &laden", "Konfiguration &Speichern unter ...", "&Beenden", "&Grab",
                 "S&napshot", "Grab s&top", "Bildsequenz", "&Kamera Auswahl",
                 "Framegrabber &Einstellung", "&Optionen...", "Inf&o", "&Konfiguration laden",
                 "Konfiguration laden", "Konfiguration Speichern unter ...", "Beenden", "Grab",
                 "Snapshot", "Grab stoppen", "&Bildsequenz", "Kamera Auswahl",
                 "Framegrabber Einstellungen", "Optionen...", "Bild speichern", "Histogramm",
                 "maximiert Arbeitsplatz", "Sequenz abspielen", "Sequenz pause", "Sequenz stoppen",
                 "Sequenz aufnehmen", "Sequenz wiederholen", "zum ersten Bild", "ein Bild zurück",
                 "ein Bild vor", "letztes Bild", "Sequenz von Datei laden", "Sequenz abspeichern",
                 "Sequenz als AVI abspeichern", " geöffnet", " aktiv"],
    "ControlDisplay": [" Display Port A", " Display Port B"],
    "DialogInfoHalv": ["Halvemark Zentavo 2.4.2 \nBuildversion # "],
}


def main():
    extracted = ET.parse(sys.argv[1]).getroot()
    contexts = {}
    for ctx in extracted.findall("context"):
        name = ctx.find("name").text
        for m in ctx.findall("message"):
            contexts.setdefault(name, []).append(m.find("source").text)
    for name, texts in TABLE_TEXTS.items():
        contexts.setdefault(name, []).extend(texts)
    ts = ET.Element("TS", version="2.1", language="en_GB")
    missing = []
    for name in sorted(contexts):
        ctx = ET.SubElement(ts, "context")
        ET.SubElement(ctx, "name").text = name
        for source in dict.fromkeys(contexts[name]):
            m = ET.SubElement(ctx, "message")
            ET.SubElement(m, "source").text = source
            if source not in EN:
                missing.append(source)
            ET.SubElement(m, "translation").text = EN.get(source, source)
    ET.indent(ts)
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n')
        f.write(ET.tostring(ts, encoding="unicode"))
        f.write("\n")
    for m in missing:
        print("no English for:", repr(m), file=sys.stderr)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
