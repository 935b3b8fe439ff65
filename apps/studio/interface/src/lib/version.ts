/** The program's version, the same text the host reports. */
export const APP_VERSION = '1.1.0';
