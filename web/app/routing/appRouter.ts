import { createBrowserRouter } from 'react-router';
import { appRoutes } from './routes';

/** The page's one router, reading the address as soon as it is created. */
export const appRouter = createBrowserRouter(appRoutes);
