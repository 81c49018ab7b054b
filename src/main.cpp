/*
 * Program entry: hands over straight to run and returns its exit status.
 */
#include "lib/run.h"

int main() { return lirva::run(); }
