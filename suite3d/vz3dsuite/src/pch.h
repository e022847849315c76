// The toolkit headers most of the suite's sources include, compiled once per target.
#include <wx/wx.h>

#include <wx/config.h>
#include <wx/dcbuffer.h>
#include <wx/fileconf.h>
#include <wx/image.h>
#include <wx/scrolwin.h>
