// The controller and window live here once built.
