vantu_declare_area(Low "the bottom (with parentheses, and the area's apostrophe)"
  TESTS_USE High)
vantu_declare_area(High "the top" USES Low)
vantu_declare_area(Testing "test support" USES Low)
