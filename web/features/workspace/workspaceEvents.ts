/** The window event by which another panel asks the map to show a thread (`detail: { threadId }`). */
export const centerMapOnThreadEvent = 'center-map-on-thread';
