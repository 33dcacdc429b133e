// The plain windows Bolmira is measured against: a frame of the same client
// size holding only a wxWebView that loads the page given as argument, or
// (without CON_WEB) nothing at all.
#include <wx/app.h>
#include <wx/frame.h>
#ifdef CON_WEB
#include <wx/webview.h>
#endif

class marco : public wxApp {
 public:
  bool OnInit() override {
    auto* f = new wxFrame(nullptr, wxID_ANY, ">>>Bolmira<<<");
#ifdef CON_WEB
    const wxString direccion = argc > 1 ? argv[1] : wxString("about:blank");
    wxWebView::New(f, wxID_ANY, direccion, wxPoint(760, 24), wxSize(177, 641));
#endif
    f->SetClientSize(940, 699);
    f->Centre();
    f->Show();
    return true;
  }
  void OnInitCmdLine(wxCmdLineParser&) override {}
  bool OnCmdLineParsed(wxCmdLineParser&) override { return true; }
};

wxIMPLEMENT_APP(marco);
