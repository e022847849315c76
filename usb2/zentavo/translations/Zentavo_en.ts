<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
  <context>
    <name>ControlDisplay</name>
    <message>
      <source>Zentavo</source>
      <translation>Zentavo</translation>
    </message>
    <message>
      <source> Bild # </source>
      <translation> Picture # </translation>
    </message>
    <message>
      <source>Es konnte kein Speicher allokiert werden! 
Bitte verkleinern Sie die Anzahl der Framebuffer oder erhöhen den freien Arbeitsspeicher.</source>
      <translation>No memory could be allocated! 
Please lower the number of frame buffers or free some memory.</translation>
    </message>
    <message>
      <source> Bild # 0 Display Port A</source>
      <translation> Picture # 0 Display Port A</translation>
    </message>
    <message>
      <source> Bild # 0 Display Port B</source>
      <translation> Picture # 0 Display Port B</translation>
    </message>
    <message>
      <source>Display konnte nicht geschlossen werden,
bitte beenden Sie die Aufnahme !!</source>
      <translation>The display could not be closed,
please stop the acquisition !!</translation>
    </message>
    <message>
      <source>Datei konnte nicht geöffnet werden !</source>
      <translation>The file could not be opened !</translation>
    </message>
    <message>
      <source>Es werden zur Zeit nur Schwarz-Weiss Kameras und 8 Bit Ausgabe unterstützt !!</source>
      <translation>Only black-and-white cameras with 8-bit output are supported at present !!</translation>
    </message>
    <message>
      <source>Die AVI-Datei konnte nicht geschrieben werden:
</source>
      <translation>The AVI file could not be written:
</translation>
    </message>
    <message>
      <source>Die vorhandene Datei %1 bleibt unverändert.</source>
      <translation>The existing file %1 is left as it was.</translation>
    </message>
    <message>
      <source>Die Aufnahme endete vor ihrem ersten Bild: es wurde keine AVI-Datei geschrieben.</source>
      <translation>The recording ended before its first picture: no AVI file was written.</translation>
    </message>
    <message>
      <source>Der maximale Pixel-Unterschied '%1' des ROI, lag unter dem Schwellwert '%2'.
Es wurde kein AVI-Stream erzeugt.</source>
      <translation>The largest pixel difference '%1' in the ROI was below the threshold '%2'.
No AVI stream was created.</translation>
    </message>
    <message>
      <source> Display Port A</source>
      <translation> Display Port A</translation>
    </message>
    <message>
      <source> Display Port B</source>
      <translation> Display Port B</translation>
    </message>
  </context>
  <context>
    <name>DialogConfigFileEdit</name>
    <message>
      <source>Konfigurationsdateien Ports mischen</source>
      <translation>Merge the ports of configuration files</translation>
    </message>
    <message>
      <source>Konfigurationsdatei Ports vertauschen</source>
      <translation>Swap the ports of a configuration file</translation>
    </message>
    <message>
      <source>Port A</source>
      <translation>Port A</translation>
    </message>
    <message>
      <source>Port B</source>
      <translation>Port B</translation>
    </message>
    <message>
      <source>Erste Konfigurationsdatei</source>
      <translation>First configuration file</translation>
    </message>
    <message>
      <source>Konfigurationsdatei</source>
      <translation>Configuration file</translation>
    </message>
    <message>
      <source>Zweite Konfigurationsdatei</source>
      <translation>Second configuration file</translation>
    </message>
    <message>
      <source>Erstellte Konfigurationsdatei</source>
      <translation>New configuration file</translation>
    </message>
    <message>
      <source>KAMERASEKTION</source>
      <translation>CAMERA SECTION</translation>
    </message>
    <message>
      <source>PORT A</source>
      <translation>PORT A</translation>
    </message>
    <message>
      <source>PORT B</source>
      <translation>PORT B</translation>
    </message>
    <message>
      <source>vertauschen</source>
      <translation>swap</translation>
    </message>
    <message>
      <source>Abbrechen</source>
      <translation>Cancel</translation>
    </message>
    <message>
      <source>Speichern</source>
      <translation>Save</translation>
    </message>
    <message>
      <source>Öffnen erste Konfigurationsdatei</source>
      <translation>Open first configuration file</translation>
    </message>
    <message>
      <source>Öffnen zweite Konfigurationsdatei</source>
      <translation>Open second configuration file</translation>
    </message>
    <message>
      <source>Zentavo</source>
      <translation>Zentavo</translation>
    </message>
    <message>
      <source>Die gewählte Konfigurationsdatei passt nicht zur ersten,
da ihr eine andere Kamera-DLL zugrunde liegt.</source>
      <translation>The chosen configuration file does not match the first one,
since it belongs to another camera library.</translation>
    </message>
    <message>
      <source>Speichern unter ...</source>
      <translation>Save as ...</translation>
    </message>
    <message>
      <source>Keine Daten für ein kameraport vorhanden</source>
      <translation>No data for a camera port</translation>
    </message>
    <message>
      <source>Keine Daten den Konfiguration kopf</source>
      <translation>No data for the configuration head</translation>
    </message>
    <message>
      <source>Die Datei konnte nicht gespeichert werden:
</source>
      <translation>The file could not be saved:
</translation>
    </message>
  </context>
  <context>
    <name>DialogGrundeinstellungen</name>
    <message>
      <source>AVI-Dateiname = </source>
      <translation>AVI file name = </translation>
    </message>
    <message>
      <source>_Tag_Monat_Jahr__Stunde_Minute_Sekunde</source>
      <translation>_day_month_year__hour_minute_second</translation>
    </message>
    <message>
      <source>_Tag_Monat_Jahr</source>
      <translation>_day_month_year</translation>
    </message>
    <message>
      <source>_Stunde_Minute_Sekunde</source>
      <translation>_hour_minute_second</translation>
    </message>
    <message>
      <source>Optionen</source>
      <translation>Options</translation>
    </message>
    <message>
      <source>Grundkonfiguration</source>
      <translation>Basic configuration</translation>
    </message>
    <message>
      <source>Verzeichnisse</source>
      <translation>Folders</translation>
    </message>
    <message>
      <source>AVI</source>
      <translation>AVI</translation>
    </message>
    <message>
      <source>Anzahl Framebuffer :</source>
      <translation>Number of frame buffers :</translation>
    </message>
    <message>
      <source>Timeout :</source>
      <translation>Time-out :</translation>
    </message>
    <message>
      <source>Sprachversion</source>
      <translation>Language</translation>
    </message>
    <message>
      <source>Aufnahme</source>
      <translation>Recording</translation>
    </message>
    <message>
      <source>Datum einblenden</source>
      <translation>Show date</translation>
    </message>
    <message>
      <source>Zeit einblenden</source>
      <translation>Show time</translation>
    </message>
    <message>
      <source>Konfiguration</source>
      <translation>Configuration</translation>
    </message>
    <message>
      <source>Kamera-DLL :</source>
      <translation>Camera library :</translation>
    </message>
    <message>
      <source>Konfigurationsdateien :</source>
      <translation>Configuration files :</translation>
    </message>
    <message>
      <source>Bilddateien :</source>
      <translation>Picture files :</translation>
    </message>
    <message>
      <source>AVI-Datei :</source>
      <translation>AVI file :</translation>
    </message>
    <message>
      <source>Bildsequenz :</source>
      <translation>Picture sequence :</translation>
    </message>
    <message>
      <source>Drehen</source>
      <translation>Rotate</translation>
    </message>
    <message>
      <source>AVI-Dateiname automatisch generieren.</source>
      <translation>Generate the AVI file name automatically.</translation>
    </message>
    <message>
      <source>Aufnahmestart mittels Schwellwert</source>
      <translation>Start recording by threshold</translation>
    </message>
    <message>
      <source>Links</source>
      <translation>Left</translation>
    </message>
    <message>
      <source>Oben</source>
      <translation>Top</translation>
    </message>
    <message>
      <source>Breite</source>
      <translation>Width</translation>
    </message>
    <message>
      <source>Höhe</source>
      <translation>Height</translation>
    </message>
    <message>
      <source>Schwellwert</source>
      <translation>Threshold</translation>
    </message>
    <message>
      <source>Format AVI-Dateiname</source>
      <translation>AVI file name format</translation>
    </message>
    <message>
      <source>prefix</source>
      <translation>prefix</translation>
    </message>
    <message>
      <source>AVI-Dateiname mit Datumsangabe</source>
      <translation>AVI file name with date</translation>
    </message>
    <message>
      <source>AVI-Dateiname mit Zeitangabe</source>
      <translation>AVI file name with time</translation>
    </message>
    <message>
      <source>Speichern</source>
      <translation>Save</translation>
    </message>
    <message>
      <source>Abbrechen</source>
      <translation>Cancel</translation>
    </message>
    <message>
      <source>Englisch</source>
      <translation>English</translation>
    </message>
    <message>
      <source>Deutsch</source>
      <translation>German</translation>
    </message>
    <message>
      <source>Verzeichnis der Kamera-DLLs wählen ...</source>
      <translation>Choose the folder of camera libraries ...</translation>
    </message>
    <message>
      <source>Verzeichnis der Konfigurationsdateien wählen ...</source>
      <translation>Choose the folder of configuration files ...</translation>
    </message>
    <message>
      <source>Verzeichnis der AVI-Datei wählen ...</source>
      <translation>Choose the folder of AVI files ...</translation>
    </message>
    <message>
      <source>Verzeichnis der Bilddateien wählen ...</source>
      <translation>Choose the folder of picture files ...</translation>
    </message>
    <message>
      <source>Verzeichnis der Bildsequenz wählen ...</source>
      <translation>Choose the folder of picture sequences ...</translation>
    </message>
    <message>
      <source>Zentavo</source>
      <translation>Zentavo</translation>
    </message>
    <message>
      <source>&amp;Erstellen</source>
      <translation>&amp;Create</translation>
    </message>
    <message>
      <source>&amp;Ignorieren</source>
      <translation>&amp;Ignore</translation>
    </message>
    <message>
      <source>Während der Sequenzaufnahme können die Grundeinstellungen nicht geändert werden!!</source>
      <translation>The settings cannot be changed while a sequence is recorded!!</translation>
    </message>
    <message>
      <source>Die neue Sprache gilt ab dem nächsten Start von Zentavo.</source>
      <translation>The new language takes effect when Zentavo is started next.</translation>
    </message>
    <message>
      <source>Das angegebene Verzeichnis für Konfigurationsdateien existiert nicht !</source>
      <translation>The folder given for configuration files does not exist !</translation>
    </message>
    <message>
      <source>Das angegebene Verzeichnis für AVI-Dateien existiert nicht !</source>
      <translation>The folder given for AVI files does not exist !</translation>
    </message>
    <message>
      <source>Das angegebene Verzeichnis für Bilddateien existiert nicht !</source>
      <translation>The folder given for picture files does not exist !</translation>
    </message>
    <message>
      <source>Das angegebene Verzeichnis für Bildsequenzen existiert nicht !</source>
      <translation>The folder given for picture sequences does not exist !</translation>
    </message>
    <message>
      <source>Das angegebene Verzeichnis der Kamera-Dll's existiert nicht !</source>
      <translation>The folder given for the camera libraries does not exist !</translation>
    </message>
  </context>
  <context>
    <name>DialogInfoHalv</name>
    <message>
      <source>Info zu Halvemark Zentavo</source>
      <translation>About Halvemark Zentavo</translation>
    </message>
    <message>
      <source>
Geladene Kamera-DLL
</source>
      <translation>
Loaded camera library
</translation>
    </message>
    <message>
      <source>Dieses Programm ist urheberrechtlich geschützt. Unerlaubte Vervielfältigung oder Verbreitung wird straf- und zivilrechtlich verfolgt.</source>
      <translation>This program is protected by copyright. Unauthorised copying or distribution will be prosecuted.</translation>
    </message>
    <message>
      <source>&amp;OK</source>
      <translation>&amp;OK</translation>
    </message>
    <message>
      <source>Halvemark Zentavo 2.4.2 
Buildversion # </source>
      <translation>Halvemark Zentavo 2.4.2 
Build # </translation>
    </message>
  </context>
  <context>
    <name>DialogKameraAuswahl</name>
    <message>
      <source>Kameraselektion</source>
      <translation>Camera selection</translation>
    </message>
    <message>
      <source>Auswahl der Konfiguration</source>
      <translation>Choice of configuration</translation>
    </message>
    <message>
      <source>Hersteller :</source>
      <translation>Maker :</translation>
    </message>
    <message>
      <source>Kamera Typ :</source>
      <translation>Camera type :</translation>
    </message>
    <message>
      <source>Durch Klick werden nur Farbkameras selektiert</source>
      <translation>Click to select colour cameras only</translation>
    </message>
    <message>
      <source>Farbe</source>
      <translation>Colour</translation>
    </message>
    <message>
      <source>Durch Klick werden nur Schwarz-Weisskammeras selektiert</source>
      <translation>Click to select black-and-white cameras only</translation>
    </message>
    <message>
      <source>S/W</source>
      <translation>B/W</translation>
    </message>
    <message>
      <source>kein gefunden</source>
      <translation>none found</translation>
    </message>
    <message>
      <source>OK</source>
      <translation>OK</translation>
    </message>
    <message>
      <source>Abbrechen</source>
      <translation>Cancel</translation>
    </message>
    <message>
      <source>Das Hardware-Applet konnte nicht geladen werden !</source>
      <translation>The hardware applet could not be loaded !</translation>
    </message>
    <message>
      <source>Der Framegrabber konnte nicht initalisiert werden!</source>
      <translation>The frame grabber could not be initialised!</translation>
    </message>
    <message>
      <source>Zentavo</source>
      <translation>Zentavo</translation>
    </message>
    <message>
      <source>Es wurden keine Kamera DLL's gefunden !</source>
      <translation>No camera libraries were found !</translation>
    </message>
    <message>
      <source>WARNUNG</source>
      <translation>WARNING</translation>
    </message>
    <message>
      <source>Für diesen Kamerahersteller oder Typ 
wurde keine DLL gefunden</source>
      <translation>No library was found for this camera maker or type</translation>
    </message>
  </context>
  <context>
    <name>DialogNumberOftLane</name>
    <message>
      <source>In Ihrem System befinden sich mehrere tLane's !

Bitte wählen Sie eine aus.</source>
      <translation>There are several boards in your system !

Please choose one.</translation>
    </message>
    <message>
      <source>OK</source>
      <translation>OK</translation>
    </message>
  </context>
  <context>
    <name>HistoWidget</name>
    <message>
      <source>Histogramm Port A</source>
      <translation>Histogram port A</translation>
    </message>
    <message>
      <source>Histogramm Port B</source>
      <translation>Histogram port B</translation>
    </message>
    <message>
      <source>Kurve einblenden</source>
      <translation>Show curve</translation>
    </message>
    <message>
      <source>Fläche einblenden</source>
      <translation>Show area</translation>
    </message>
    <message>
      <source>Rot</source>
      <translation>Red</translation>
    </message>
    <message>
      <source>Grün</source>
      <translation>Green</translation>
    </message>
    <message>
      <source>Blau</source>
      <translation>Blue</translation>
    </message>
    <message>
      <source>Graustufen</source>
      <translation>Grey levels</translation>
    </message>
    <message>
      <source>Histogramm Port A Bild # </source>
      <translation>Histogram port A picture # </translation>
    </message>
    <message>
      <source>Histogramm Port B Bild # </source>
      <translation>Histogram port B picture # </translation>
    </message>
  </context>
  <context>
    <name>LoopWidget</name>
    <message>
      <source>Zoom </source>
      <translation>Zoom </translation>
    </message>
  </context>
  <context>
    <name>MyWindow</name>
    <message>
      <source>Bilder/sec  </source>
      <translation>Pictures/sec  </translation>
    </message>
    <message>
      <source>Die Einstellungsdatei kann in diesem Ordner nicht geschrieben werden:
</source>
      <translation>The settings file cannot be written in this folder:
</translation>
    </message>
    <message>
      <source>
Die Einstellungen werden beim Beenden nicht gespeichert.</source>
      <translation>
The settings are not saved when Zentavo closes.</translation>
    </message>
    <message>
      <source>Die Einstellungsdatei ist beschädigt und wird nicht verwendet:
</source>
      <translation>The settings file is damaged and is not used:
</translation>
    </message>
    <message>
      <source>
Zentavo startet mit den Grundeinstellungen. Die Datei wird erst überschrieben, wenn Sie die Optionen speichern.</source>
      <translation>
Zentavo starts with its defaults. The file is not written over until you save the options.</translation>
    </message>
    <message>
      <source>&amp;Datei</source>
      <translation>&amp;File</translation>
    </message>
    <message>
      <source>&amp;Aufnahme</source>
      <translation>&amp;Acquisition</translation>
    </message>
    <message>
      <source>&amp;Einstellungen</source>
      <translation>&amp;Settings</translation>
    </message>
    <message>
      <source>&amp;?</source>
      <translation>&amp;?</translation>
    </message>
    <message>
      <source>Grabberkontrolle</source>
      <translation>Grabber control</translation>
    </message>
    <message>
      <source>Hardwarekontrolle</source>
      <translation>Hardware control</translation>
    </message>
    <message>
      <source>Exsync an Port </source>
      <translation>Exsync on port </translation>
    </message>
    <message>
      <source>Bufferfüllstand Port </source>
      <translation>Buffer fill level port </translation>
    </message>
    <message>
      <source>Überlauf Port </source>
      <translation>Overflow port </translation>
    </message>
    <message>
      <source>Display Port </source>
      <translation>Display port </translation>
    </message>
    <message>
      <source> geschlossen</source>
      <translation> closed</translation>
    </message>
    <message>
      <source>AVI wird geschrieben</source>
      <translation>Writing AVI</translation>
    </message>
    <message>
      <source>Die Bildgröße hat sich geändert: die Aufnahme an Port %1 wurde angehalten.
Mit Grab geht sie in der neuen Größe weiter.</source>
      <translation>The picture size has changed: grabbing on port %1 was stopped.
Press Grab to go on grabbing in the new size.</translation>
    </message>
    <message>
      <source>Es ist keine Kameraclock an Port A aktiv !</source>
      <translation>There is no camera clock on port A !</translation>
    </message>
    <message>
      <source>Es ist keine Kameraclock an Port B aktiv !</source>
      <translation>There is no camera clock on port B !</translation>
    </message>
    <message>
      <source>Zentavo</source>
      <translation>Zentavo</translation>
    </message>
    <message>
      <source>Ohne eingesteckte Karte startet zentavo mit VZ_USB2_SIMULATED=1 auf einer simulierten Karte (1 bis 16 Karten).</source>
      <translation>Without a board plugged in, VZ_USB2_SIMULATED=1 starts zentavo on a simulated board (1 to 16 boards).</translation>
    </message>
    <message>
      <source>VZ_USB2_SIMULATED=%1 verlangt simulierte Karten, sie konnten aber nicht geladen werden. VZ_DEBUG_LOG=1 nennt den Grund.</source>
      <translation>VZ_USB2_SIMULATED=%1 asks for simulated boards, but they could not be loaded. VZ_DEBUG_LOG=1 tells why.</translation>
    </message>
    <message>
      <source>WARNUNG</source>
      <translation>WARNING</translation>
    </message>
    <message>
      <source>Es wurde keine Trellane gefunden !</source>
      <translation>No board was found !</translation>
    </message>
    <message>
      <source>Zentavo konnte nicht beendet werden,
da noch die Sequenzaufnahme aktiv ist !!</source>
      <translation>Zentavo could not be closed,
since a sequence is still being recorded !!</translation>
    </message>
    <message>
      <source>Zentavo konnte nicht beendet werden,
da noch die Aufnahme aktiv ist !!
Bitte beenden Sie die Aufnahme.</source>
      <translation>Zentavo could not be closed,
since the acquisition is still running !!
Please stop the acquisition.</translation>
    </message>
    <message>
      <source>Speichern unter ...</source>
      <translation>Save as ...</translation>
    </message>
    <message>
      <source>Die Konfiguration konnte nicht gespeichert werden:
</source>
      <translation>The configuration could not be saved:
</translation>
    </message>
    <message>
      <source>Die Datei konnte nicht gespeichert werden:
</source>
      <translation>The file could not be saved:
</translation>
    </message>
    <message>
      <source>Öffnen</source>
      <translation>Open</translation>
    </message>
    <message>
      <source>In der Konfigurationsdatei fehlt der Kamerahersteller und der Kameratyp!</source>
      <translation>The configuration file names no camera maker and type!</translation>
    </message>
    <message>
      <source>Während der Sequenzaufnahme können die Grundeinstellungen nicht geändert werden!!</source>
      <translation>The settings cannot be changed while a sequence is recorded!!</translation>
    </message>
    <message>
      <source>Display Port A geschlossen</source>
      <translation>Display port A closed</translation>
    </message>
    <message>
      <source>Display Port B geschlossen</source>
      <translation>Display port B closed</translation>
    </message>
    <message>
      <source>Aktion abgebrochen, da timeout</source>
      <translation>Action aborted: time-out</translation>
    </message>
    <message>
      <source>Die AVI-Datei konnte nicht geschrieben werden:
</source>
      <translation>The AVI file could not be written:
</translation>
    </message>
    <message>
      <source>AVI Aufnahme wurde abgebrochen,
da die Maximalgrösse 2 GByte erreicht wurde !
Bei aufgetretenen Bufferoverflows kann die tatsächlich geschrieben Datenmenge weit unterhalb der 2GByte liegen.</source>
      <translation>The AVI recording was stopped,
since the maximum size of 2 GByte was reached !
After buffer overflows the amount of data actually written may be far below 2 GByte.</translation>
    </message>
    <message>
      <source>Bildsequenzkontroll</source>
      <translation>Sequence control</translation>
    </message>
    <message>
      <source>Länge der Sequenz</source>
      <translation>Length of sequence</translation>
    </message>
    <message>
      <source>Verzögerung</source>
      <translation>Delay</translation>
    </message>
    <message>
      <source>Die größe des Framebuffer reicht nicht für die Länge der Sequenz aus! 
Bitte vergrößern Sie den Framebuffer oder kürzen Sie die Sequenz.</source>
      <translation>The frame buffer is too small for the length of the sequence! 
Please enlarge the frame buffer or shorten the sequence.</translation>
    </message>
    <message>
      <source>Für eine optimale AVI-Aufnahme sollte mindestens 16 Framebuffer allokiert sein.</source>
      <translation>For a good AVI recording at least 16 frame buffers should be allocated.</translation>
    </message>
    <message>
      <source>Beim Schreiben der AVI-Datei traten </source>
      <translation>Writing the AVI file met </translation>
    </message>
    <message>
      <source> Bufferoverflows auf !
</source>
      <translation> buffer overflows !
</translation>
    </message>
    <message>
      <source>Es werden zur Zeit nur Schwarz-Weiss Kameras unterstützt !!</source>
      <translation>Only black-and-white cameras are supported at present !!</translation>
    </message>
    <message>
      <source>AVI-Datei speichern unter ...</source>
      <translation>Save AVI file as ...</translation>
    </message>
    <message>
      <source>Sequenz laden...</source>
      <translation>Load sequence...</translation>
    </message>
    <message>
      <source>Bitte warten ...</source>
      <translation>Please wait ...</translation>
    </message>
    <message>
      <source>Abrechen</source>
      <translation>Cancel</translation>
    </message>
    <message>
      <source>Analysiere Sequenz </source>
      <translation>Analysing sequence </translation>
    </message>
    <message>
      <source>Datei nicht geladen</source>
      <translation>File not loaded</translation>
    </message>
    <message>
      <source>Sequenz konnte nicht geladen werden</source>
      <translation>The sequence could not be loaded</translation>
    </message>
    <message>
      <source>Es wird zur Zeit keine 16 Bit Ausgabe unterstützt !!</source>
      <translation>16-bit output is not supported at present !!</translation>
    </message>
    <message>
      <source>Die Farbtiefe der Sequenz entspricht nicht der der Kammera! 
 Bitte wählen sie eine entsprechende Kamera</source>
      <translation>The colour depth of the sequence does not match the camera's! 
 Please choose a matching camera</translation>
    </message>
    <message>
      <source>Fehlerhafte Sequenz</source>
      <translation>Faulty sequence</translation>
    </message>
    <message>
      <source>Bitte erhöhen sie die Anzahl der Framebuffer</source>
      <translation>Please raise the number of frame buffers</translation>
    </message>
    <message>
      <source>Lade Sequenz</source>
      <translation>Loading sequence</translation>
    </message>
    <message>
      <source>nicht gelungen</source>
      <translation>failed</translation>
    </message>
    <message>
      <source>Sequenz speichern</source>
      <translation>Save sequence</translation>
    </message>
    <message>
      <source>Die Bildsequenz konnte nicht gespeichert werden:
</source>
      <translation>The picture sequence could not be saved:
</translation>
    </message>
    <message>
      <source>Konfiguration &amp;laden</source>
      <translation>&amp;Load configuration</translation>
    </message>
    <message>
      <source>Konfiguration &amp;Speichern unter ...</source>
      <translation>&amp;Save configuration as ...</translation>
    </message>
    <message>
      <source>&amp;Beenden</source>
      <translation>&amp;Quit</translation>
    </message>
    <message>
      <source>&amp;Grab</source>
      <translation>&amp;Grab</translation>
    </message>
    <message>
      <source>S&amp;napshot</source>
      <translation>S&amp;napshot</translation>
    </message>
    <message>
      <source>Grab s&amp;top</source>
      <translation>Grab s&amp;top</translation>
    </message>
    <message>
      <source>Bildsequenz</source>
      <translation>Picture sequence</translation>
    </message>
    <message>
      <source>&amp;Kamera Auswahl</source>
      <translation>&amp;Camera selection</translation>
    </message>
    <message>
      <source>Framegrabber &amp;Einstellung</source>
      <translation>Frame grabber s&amp;etup</translation>
    </message>
    <message>
      <source>&amp;Optionen...</source>
      <translation>&amp;Options...</translation>
    </message>
    <message>
      <source>Inf&amp;o</source>
      <translation>Inf&amp;o</translation>
    </message>
    <message>
      <source>&amp;Konfiguration laden</source>
      <translation>&amp;Load configuration</translation>
    </message>
    <message>
      <source>Konfiguration laden</source>
      <translation>Load configuration</translation>
    </message>
    <message>
      <source>Konfiguration Speichern unter ...</source>
      <translation>Save configuration as ...</translation>
    </message>
    <message>
      <source>Beenden</source>
      <translation>Quit</translation>
    </message>
    <message>
      <source>Grab</source>
      <translation>Grab</translation>
    </message>
    <message>
      <source>Snapshot</source>
      <translation>Snapshot</translation>
    </message>
    <message>
      <source>Grab stoppen</source>
      <translation>Stop grabbing</translation>
    </message>
    <message>
      <source>&amp;Bildsequenz</source>
      <translation>&amp;Picture sequence</translation>
    </message>
    <message>
      <source>Kamera Auswahl</source>
      <translation>Camera selection</translation>
    </message>
    <message>
      <source>Framegrabber Einstellungen</source>
      <translation>Frame grabber setup</translation>
    </message>
    <message>
      <source>Optionen...</source>
      <translation>Options...</translation>
    </message>
    <message>
      <source>Bild speichern</source>
      <translation>Save picture</translation>
    </message>
    <message>
      <source>Histogramm</source>
      <translation>Histogram</translation>
    </message>
    <message>
      <source>maximiert Arbeitsplatz</source>
      <translation>Maximised workspace</translation>
    </message>
    <message>
      <source>Sequenz abspielen</source>
      <translation>Play sequence</translation>
    </message>
    <message>
      <source>Sequenz pause</source>
      <translation>Pause sequence</translation>
    </message>
    <message>
      <source>Sequenz stoppen</source>
      <translation>Stop sequence</translation>
    </message>
    <message>
      <source>Sequenz aufnehmen</source>
      <translation>Record sequence</translation>
    </message>
    <message>
      <source>Sequenz wiederholen</source>
      <translation>Loop sequence</translation>
    </message>
    <message>
      <source>zum ersten Bild</source>
      <translation>First picture</translation>
    </message>
    <message>
      <source>ein Bild zurück</source>
      <translation>Previous picture</translation>
    </message>
    <message>
      <source>ein Bild vor</source>
      <translation>Next picture</translation>
    </message>
    <message>
      <source>letztes Bild</source>
      <translation>Last picture</translation>
    </message>
    <message>
      <source>Sequenz von Datei laden</source>
      <translation>Load sequence from files</translation>
    </message>
    <message>
      <source>Sequenz abspeichern</source>
      <translation>Save sequence</translation>
    </message>
    <message>
      <source>Sequenz als AVI abspeichern</source>
      <translation>Save sequence as AVI</translation>
    </message>
    <message>
      <source> geöffnet</source>
      <translation> open</translation>
    </message>
    <message>
      <source> aktiv</source>
      <translation> active</translation>
    </message>
  </context>
  <context>
    <name>ZoomDisplay</name>
    <message>
      <source>Abs.Pos.(</source>
      <translation>Abs.Pos.(</translation>
    </message>
  </context>
</TS>
