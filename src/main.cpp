#include "lib/run.h"

int main() { lirva::run(); }
