#include "tree/tree_browser.h"

void BrowseTree() {}
