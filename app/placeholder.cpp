// replaced as the core grows
