#pragma once
// The evaluation tool's application object: runs the dialog modally, then the program ends.

class CMFC_TemplateApp {
public:
    // Sets up the application, runs the dialog; false: the program ends without an event loop.
    bool InitInstance();
};
