// PLACEHOLDER until the platform is wired in.
#include "editor/editor.h"
int main() { return 0; }
