/* Compiled by the Windows tests with UNCOUNTED_CALL set to a call of one of the C runtime's
 * allocating functions that the allocation counters cannot see: the compilation must fail and name
 * the function. */
void* UseUncountedAllocation(void) { return (void*)(UNCOUNTED_CALL); }
