#pragma once
// The application object: runs the main dialog modally, then the program ends.

class CKLXFinderApp {
public:
    // Sets up the application and runs the dialog; false: the program ends without an event
    // loop.
    bool InitInstance();
};
