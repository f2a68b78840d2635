// The record schema lives here.
