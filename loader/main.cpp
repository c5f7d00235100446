// loader: the program the user starts.
#include "loader/translucent_app.h"

// Constructed before main: the installation directory is the working
// directory from here on.
CTranslucentApp theApp;

int main() { return theApp.Run(); }
